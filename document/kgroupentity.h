#pragma once

// Member entities bound so that they move, copy and take layers together. A
// group with the fly-cut bit is cut as one flying pass. Members are shared,
// not copied.

#include "document/kentity.h"

class KEntityGroup : public KEntity
{
public:
    explicit KEntityGroup(const KEntityList &members);

    KEntityList members() const { return m_members; }

    int type() const override { return GroupType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    // One point: the start of the first member (none without members).
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override { return {}; }
    void setLayer(unsigned layer) override;
    void setGroupId(int id) override;
    // The first member's start and the last member's end; the origin without members.
    QPointF startPoint() override;
    QPointF endPoint() override;

private:
    template<class Op> KEntityPtr eachMember(Op op) const;

    KEntityList m_members;
};
