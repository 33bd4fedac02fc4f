/*
 * Adds fixed flying-cut settings to the base fixture's restore and unpacks an edit's result from
 * the newest undo record. layout() goes from lastRecord() to the single entity put in and on to
 * its members, which isFlyCutGroupOf() and near() then help to judge.
 */
#pragma once

// The flying-cut settings at their defaults around each test, and readers of
// the layout an edit left behind.

#include "document/kgroupentity.h"
#include "editfixture.h"

#include <QUndoCommand>

class FlyCutFixture : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        defaults();
    }
    void TearDown() override
    {
        defaults();
        EditFixture::TearDown();
    }
    static void defaults()
    {
        KUserSetting *u = KUserSetting::ins();
        u->set_rectFlyCutStartType(0);
        u->set_rectFlyCutDisTol(1);
        u->set_rectFlyCutCornerJoinTol(5);
        u->set_circleFlyCutMaxSpacing(10);
        u->set_circleFlyCutIsSort(false);
        u->set_circleFlyCutSortType(10);
        u->set_circleFlyCutIsFuzzyRecog(false);
        u->set_circleFlyCutFuzzyRecogTol(10);
        u->set_circleFlyCutIsDoSafe(false);
        u->set_circleFlyCutIsUseQuickInterp(false);
    }

    static const KModifyEntityCommand *lastRecord()
    {
        // Null when the newest command is of another kind.
        return dynamic_cast<const KModifyEntityCommand *>(dispatch()->command(dispatch()->count() - 1));
    }
    static KEntityList membersOf(const KEntityPtr &group)
    {
        const auto *g = dynamic_cast<const KEntityGroup *>(group.data());
        return g ? g->members() : KEntityList();
    }
    // The members of the one outer group the last record put in.
    static KEntityList layout()
    {
        const KModifyEntityCommand *record = lastRecord();
        // An empty list stands for no usable record or for an edit that left more or fewer than
        // one entity. membersOf() adds a third case, an entity that is no group.
        if (!record || record->after().size() != 1)
            return {};
        const KEntityPtr outer = record->after().first();
        // The outer group is a plain one on layer 1; the flying-cut mark belongs on groups inside
        // it.
        EXPECT_FALSE(outer->testFlag(KEntity::FlyCutGroup));
        EXPECT_EQ(outer->layer(), 1);
        return membersOf(outer);
    }
    static bool isFlyCutGroupOf(const KEntityPtr &e, int kind)
    {
        return e->type() == KEntity::GroupType && e->testFlag(KEntity::FlyCutGroup) &&
            e->flyCutKind() == kind;
    }
    static bool near(const QPointF &a, const QPointF &b, double tol = 1e-6)
    {
        return QLineF(a, b).length() < tol;
    }
};
