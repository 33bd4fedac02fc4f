#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

// The feature facade that the settings dialogs edit through: each page holds
// copies of its owners' properties (the owner's name with T appended), loaded
// when a dialog opens and written back when it saves. The page copies join
// this class with the facade's pages; until then a load only announces itself.
class KAddNewFunction : public QObject
{
    Q_OBJECT

public:
    static KAddNewFunction *ins();

public slots:
    // Reloads the page named by type ("layerSetting", ...) from its owners,
    // replacing unsaved edits on it; a key that names no page loads nothing.
    void openWindowLoadSetUp(const QString &type);

    // Crack lines of the regular array: outwards from the one selected shape,
    // handing back their far ends, and around the whole grid (spans and cell
    // size mm). Each pushes its own edit.
    bool autoCreatelead(QList<QPointF> &endPList);
    bool autoCreateleadReg(int cols, int rows, double colSpan, double rowSpan, double oneColWidth,
                           double oneRowHeight);

signals:
    // A page's copies were reloaded from their owners.
    void setUpLoaded(const QString &type);

private:
    KAddNewFunction();
};
