#pragma once

// Lead-wire check and repair. A lead piece (lead-in, lead-out, or the lead-in
// after a micro-joint gap) must not cross another entity's compensated
// contour, nor come back across its own contour away from the point where it
// joins it. The repair moves the start point or shortens the leads; what
// stays blocked is marked as an inverted lead ("invLead").
//
// Lengths are mm. A tree entry whose cut order equals the owner's counts as
// the owner itself (a clone tried at another start point keeps the number).

#include "document/kentity.h"
#include "document/kentitytreefwd.h"

#include <QVector>

// Whether a lead piece of the entity numbered ownerCutOrder is clear of tree.
bool leadPieceClear(const KLeadPiece &piece, int ownerCutOrder, const KEntityTree &tree);

// The lead pieces of the entity's cut path that are not clear.
QVector<KLeadPiece> leadWireCollisions(KEntity &entity, const KEntityTree &tree);

// Repairs the leads of colliding (not empty: only entities with a colliding
// piece are repaired) and returns the pieces still not clear. With moveStart
// the first segment midpoint at which every lead is clear becomes the start
// point; otherwise, with shorten, each blocked lead is halved about its
// joining end until it clears.
QVector<KLeadPiece> adjustLeadWire(KEntity &entity, bool moveStart, bool shorten,
                                   const QVector<KLeadPiece> &colliding, const KEntityTree &tree);

// "invLead" = the pieces' numbers; an empty list removes the key.
void setInvLead(KEntity &entity, const QVector<KLeadPiece> &pieces);

// The tree the check reads: the drawing's compensated paths built now, so
// that entities removed since an earlier build are never tested against.
KEntityTree leadWireTree();

struct KLeadWireFinding
{
    KEntityPtr entity; // a primitive of the drawing
    QVector<KLeadPiece> pieces; // not clear
};

// Every primitive of the drawing whose leads are not clear, against a fresh
// leadWireTree; the clear ones lose "invLead".
QVector<KLeadWireFinding> checkDrawingLeadWires();
