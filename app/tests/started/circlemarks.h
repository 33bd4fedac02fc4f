#pragma once

// The vision settings of the tests whose camera shows circle marks of 3 mm at
// 50 pixels per mm on a 1280 x 960 picture, found by OpenCV.
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "facade/kaddnewfunction.h"
#include "platform/cameras/camsim.h"
#include "settings/klayerparameter.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPointF>

namespace started {

inline void findCircleMarksOf3mm()
{
    KVisionView *v = KVisionView::ins();
    v->set_gamma(1);
    v->set_imgWidth(1280);
    v->set_imgHeight(960);
    v->set_pixelsPerMM(50);
    v->set_byHexsight(false);
    v->set_typeIndex(0); // circle
    v->set_cmRadius(3); // the mark's diameter
    v->set_exposure(5000);
    v->set_useLengthSearch(false);
    KLayerParameter::ins()->set_notPrompting(false);
}

// The sheet lies 20 mm right and 15 mm up of where the drawing puts it: a
// mark's drawing place is out of the camera's 25.6 x 19.2 mm.
const QPointF markSheetShift(20, 15);

inline void useScene(const QByteArray &json)
{
    char error[512];
    ASSERT_EQ(camsim_load_scene(json.constData(), error, sizeof error), 0) << error;
    KVisionView::ins()->reconnect();
}

// Marks of groups 1, 2 ... at the drawing's points, on a sheet shift away.
inline void placeMarkGroups(const QList<QList<QPointF>> &groups, QPointF shift = markSheetShift)
{
    QByteArray circles;
    KDocument *doc = KDocument::ins();
    QList<QPointF> marks;
    for (int g = 0; g < groups.size(); ++g) {
        for (const QPointF &p : groups[g]) {
            marks << p;
            const QPointF onSheet = p + shift;
            circles += QByteArray(circles.isEmpty() ? "" : ", ") + "{\"type\": \"circle\", \"x\": " +
                QByteArray::number(onSheet.x()) + ", \"y\": " + QByteArray::number(onSheet.y()) +
                ", \"diameter\": 3}";
            KEntityPtr mark(new KEntityCircle(p.x(), p.y(), 1.5, 0, false));
            mark->setLayer(0);
            mark->setFlag(KEntity::Marked, true);
            mark->setGroupId(g + 1);
            mark->setFlag(KEntity::Selected, true);
            doc->addEntity(mark);
        }
    }
    useScene(QByteArray(R"js({"pixelsPerMM": 50, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050,)js"
                        R"js( "sheet": {"angle": 0, "shiftX": 0, "shiftY": 0, "scale": 1}, "marks": [)js") +
             circles +
             R"js(], "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 1280,)js"
             R"js( "height": 960, "offsetX": 0, "offsetY": 0}]}})js");
    // The marks take the page's recognition settings, as a saved page gives them.
    KModifyFunction::ins()->setCurrentMarkParame();
    for (const KEntityPtr &e : doc->markedEntities())
        e->setFlag(KEntity::Selected, false);
    KAddNewFunction::ins()->resetMarkDisplay();
    ASSERT_EQ(KAddNewFunction::ins()->actualNew(), marks);
}

// Marks of group 1 at the drawing's points, on a sheet shift away.
inline void placeMarks(const QList<QPointF> &marks, QPointF shift = markSheetShift)
{
    placeMarkGroups({marks}, shift);
}

} // namespace started
