#pragma once

#include "document/kentity.h"

#include <QList>
#include <QPointF>

// The five mark lists as one rebuild left them, for the job thread and
// vision; their lengths always agree.
struct MarkLists
{
    QList<int> groupN, markGroupN, markIndexs;
    QList<QPointF> theoryNew, actualNew; // mm
};

// The marks in the order of the mark lists: by group id 0 .. 199, keeping
// their order within a group. Marks of other ids are left out and counted in
// *outside.
KEntityList marksInListOrder(const KEntityList &marks, int *outside = nullptr);

// The mark groups the facade keeps (the lists above and the one-mark records
// of the groups), read and written by identification and the job. The facade
// implements it; ins() is defined beside the facade's ins().
class MarkStore
{
public:
    virtual ~MarkStore() = default;

    virtual MarkLists markSnapshot() = 0;
    // Rebuilds the lists from the document's marks.
    virtual void resetMarkDisplay() = 0;
    // Binds each mark to the contour model its name gives.
    virtual void updateModelNumb() = 0;
    // The measured position (mm, machine) of mark markIndex; false for an
    // index outside the lists.
    virtual bool setMarkActual(int markIndex, const QPointF &actual) = 0;
    // The one-mark record of group (angle in rad, offset and theory in mm).
    virtual bool setGroupOneMark(int group, int method, double angle, double offsetX, double offsetY,
                                 const QPointF &theory) = 0;
    // Every mark expected at its drawing position shifted by d (mm).
    virtual bool shiftMarkActuals(const QPointF &d) = 0;
    // Whether group is placed by its one mark instead of a fitted transform.
    virtual bool setGroupPlacedByOneMark(int group, bool placed) = 0;

    static MarkStore &ins();
};
