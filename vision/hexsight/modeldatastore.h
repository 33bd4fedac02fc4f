#pragma once

#include <QList>
#include <QString>

// "ModelData.db" in the vision folder: per locator model one table of its
// contours (row number, point count, whether the contour still belongs to
// the model). Model names become table names, so they are only ever written
// as quoted identifiers and every value is bound.
namespace modeldatastore {

// The point counts of the model's contours that belong to it (kept) or were
// removed (dropped); false, with both lists empty, when the store or the
// model's table cannot be read.
bool readCounts(const QString &model, QList<int> &kept, QList<int> &dropped);
// Replaces the model's table: kept contours first, in row order, then the
// dropped ones. False when the store cannot be written.
bool writeCounts(const QString &model, const QList<int> &kept, const QList<int> &dropped);

} // namespace modeldatastore
