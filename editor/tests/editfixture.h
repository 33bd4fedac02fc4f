/*
 * Brings the process-wide singletons that edits share back to a known state before and after each
 * test, and offers ways to fill the drawing and to watch what an edit does. Shapes from line(),
 * circle() and rect() are raw pointers meant for add(), which passes them to the document. Answers
 * and Seen listen only while they live, so they must be created before the action under test. A
 * derived fixture that overrides SetUp() or TearDown() has to call the one here.
 */
#pragma once

// A clean drawing and undo stack around each edit test, and small shapes.

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "settings/koperatornotice.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QStringList>

// The lower left box corner of each entity, in list order.
inline QList<QPointF> corners(const KEntityList &entities)
{
    QList<QPointF> out;
    for (const KEntityPtr &e : entities)
        out << QPointF(e->xmin, e->ymin);
    return out;
}

// Answers the question boxes as the test says and remembers them.
class Answers : public KOperatorNotice
{
public:
    // A test that wants an edit to go ahead after a question must set another answer first.
    int answer = QMessageBox::No;
    QStringList asked, informed, warned;
    // Destruction installs null and not the previous notice, so only one of these should live at a
    // time.
    Answers() { install(this); }
    ~Answers() override { install(nullptr); }
    void informationBox(const QString &, const QString &text) override { informed << text; }
    void warning(const QString &text, int) override { warned << text; }
    int questionBox(const QString &, const QString &text, int) override
    {
        asked << text;
        return answer;
    }
};

class EditFixture : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        dispatch()->clear();
        dispatch()->set_currentOperation(QStringLiteral("select"));
        KDocument::ins()->clear();
        // Frozen and visible are static per layer, not part of the document, so clearing the
        // drawing does not reset them.
        for (int i = 0; i < KEntity::LayerTableSize; ++i) {
            KEntity::setLayerFrozen(i, false);
            KEntity::setLayerVisible(i, true);
        }
        KUserSetting *u = KUserSetting::ins();
        u->set_scaleApplyToSimilar(false);
        u->set_arrayAutoGroup(false);
        u->set_arrayAutoRemoveOthers(false);
        KDrawingView::ins()->set_dragX(0);
        KDrawingView::ins()->set_dragY(0);
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }
    static KDocument *doc() { return KDocument::ins(); }

    // Added to the drawing on layer, selected when asked.
    static KEntityPtr add(KEntity *e, bool selected = false, int layer = 1)
    {
        // Takes ownership of e: the caller must not delete it or wrap it again.
        KEntityPtr p(e);
        p->setLayer(unsigned(layer));
        p->setFlag(KEntity::Selected, selected);
        doc()->addEntity(p);
        return p;
    }
    static KEntity *line(double x1, double y1, double x2, double y2) { return new KEntityLine(x1, y1, x2, y2); }
    static KEntity *circle(double cx, double cy, double r) { return new KEntityCircle(cx, cy, r, 0, false); }
    // A closed rectangle from its lower left corner, counter-clockwise.
    static KEntity *rect(double x, double y, double w, double h)
    {
        // The first corner is repeated as a fifth vertex to close the outline.
        return new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}});
    }
    static bool inDocument(const KEntityPtr &e) { return doc()->entities().contains(e); }

    // Repaints and information lines seen while it lives.
    struct Seen
    {
        int repaints = 0;
        QStringList drawInfo;
        // Context of the connections and declared last: it is destroyed first, which cuts them
        // before the counters go.
        QObject guard;
        Seen()
        {
            KDrawingView *v = KDrawingView::ins();
            QObject::connect(v, &KDrawingView::notifyUpdate, &guard, [this] { ++repaints; });
            QObject::connect(v, &KDrawingView::notifyDrawInfo, &guard, [this](const QString &t) { drawInfo << t; });
        }
    };
};
