#pragma once

// A drawing on a known view: the document empty, the canvas at factor 1 with
// the origin at the screen's top-left, and the settings that picking reads at
// their defaults. Everything is put back afterwards, since all are singletons.

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "editor/kdrawingview.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

class DocumentFixture : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }

    static void restore()
    {
        KDocument::ins()->clear();
        KDrawingView *view = KDrawingView::ins();
        view->set_factor(1);
        view->set_offset(QPointF(0, 0));
        KCutter::ins()->set_allowSelectMark(true);
        KUserSetting *s = KUserSetting::ins();
        s->set_pressOutEntityUnChecked(false);
        s->set_currentRelativeZero(QPointF(0, 0));
    }

    static KDocument *doc() { return KDocument::ins(); }
    static KDrawingView *view() { return KDrawingView::ins(); }

    static KEntityPtr line(double x1, double y1, double x2, double y2, int layer = 1, int order = 0)
    {
        KEntityPtr e(new KEntityLine(x1, y1, x2, y2));
        e->setLayer(unsigned(layer));
        e->cutOrder = order;
        return e;
    }
    static KEntityPtr added(const KEntityPtr &e)
    {
        doc()->addEntity(e);
        return e;
    }
    static QPointF screen(double x, double y) { return view()->worldToScreen(QPointF(x, y)); }
};
