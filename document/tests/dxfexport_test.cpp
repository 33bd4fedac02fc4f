/*
 * Writes one drawing as DXF and checks the file from two sides: a Python script reads it and
 * reports JSON, and the program's own import turns it back into entities. Both compare curves by
 * distance between sampled points, so a curve may come back as another kind or run the other way.
 * The last test makes saving fail and checks that the old file survives. The tests rely on the
 * order of the drawing's entities.
 */
#include "dxffixtures.h"
#include "entityfixtures.h"

#include "document/dxfexport.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kgroupentity.h"
#include "document/kimageentity.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "testsupport/waitfor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>

#include <sys/resource.h>

#include <csignal>

namespace dxfexport_test {

using namespace dxffixtures;

namespace {

// Takes over the raw pointer; the returned KEntityPtr owns the entity.
KEntityPtr on(int layer, KEntity *e)
{
    e->setLayer(unsigned(layer));
    return KEntityPtr(e);
}

// Each kind, clockwise arcs and ellipses among them, an ellipse whose
// ratio is above 1, a group, and what is not exported.
KEntityList drawing()
{
    QPainterPath curve;
    curve.moveTo(0, 0);
    curve.cubicTo(10, 20, 30, 20, 40, 0);
    KEntityPtr flyCut(new KEntityGroup({KEntityPtr(new KEntityLine(0, 0, 50, 50))}));
    flyCut->setFlag(KEntity::FlyCutGroup, true);
    KImagePlacement placement;
    placement.path = "none.png";
    // The tests slice this list: indexes 0 to 9 are single primitives, 10 is the group, 11 and 12
    // are not exported. A new entity has to keep these places or the tests must follow. The
    // ellipse with ratio 3 has half axes 2 and 6; DXF allows ratios up to 1, so its axes have to
    // be swapped on export.
    return {
        on(1, new KEntityPoint(5, 6)),
        on(2, new KEntityLine(0, 0, 10, 5)),
        on(3, new KEntityCircle(20, 20, 4, 1, true)),
        on(4, new KEntityArc(0, 0, 10, 0.2, 2.0)),
        on(4, new KEntityArc(0, 0, 12, 2.0, -0.5)), // clockwise
        on(5, new KEntityPolyline({{0, 0, 0}, {10, 0, 0.4}, {10, 10, -1}, {0, 10, 0}})),
        on(6, new KEntityEllipse(5, 5, 8, 2, 0.5, 0.3, 4.0)),
        on(6, new KEntityEllipse(5, 5, 8, 2, 0.5, 4.0, 0.3)), // clockwise
        on(7, new KEntityEllipse(-5, 5, 2, 0, 3, 0.5, 2.5)), // minor axis longer
        on(16, new KEntitySpline(curve)),
        on(8,
           new KEntityGroup({KEntityPtr(new KEntityLine(1, 1, 2, 3)), KEntityPtr(new KEntityPoint(7, 7))})),
        flyCut,
        on(9, new KEntityImage(placement)),
    };
}

QJsonObject readBack(const QString &path)
{
    QProcess p;
    p.start(python(), {script("read_export.py"), path});
    // EXPECT is used because ASSERT works only in functions returning void. After a failure the
    // result may be an empty object.
    EXPECT_TRUE(p.waitForFinished(hangGuardMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

std::vector<QPointF> points(const QJsonArray &array)
{
    std::vector<QPointF> out;
    for (const QJsonValue &v : array)
        out.emplace_back(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
    return out;
}

} // namespace

// An independent reader finds the file sound and every primitive on its
// layer with its colour, over the same points as in the drawing (a
// clockwise arc or ellipse as the arc it is).
TEST(DxfExport, IndependentReaderSeesTheDrawing)
{
    const KEntityList entities = drawing();
    ASSERT_EQ(writeDxfFile("out.dxf", entities, 0.01), KDocumentFileStatus::Ok);
    const QJsonObject seen = readBack("out.dxf");
    // An empty object has no errors either, so the entity count below is needed as well.
    EXPECT_TRUE(seen.value("errors").toArray().isEmpty())
        << QJsonDocument(seen.value("errors").toArray()).toJson().constData();
    const QJsonArray got = seen.value("entities").toArray();
    // Thirteen entities; the group gives two, the fly-cut group and the image none.
    ASSERT_EQ(got.size(), 12);
    const char *types[] = {"POINT",   "LINE",    "CIRCLE",  "ARC",        "ARC",  "LWPOLYLINE",
                           "ELLIPSE", "ELLIPSE", "ELLIPSE", "LWPOLYLINE", "LINE", "POINT"};
    // Lines the originals up with the exported order: ten primitives, then the group's two members
    // in its place, twelve in all.
    KEntityList primitives = entities.mid(0, 10);
    const KEntityList members = entities[10].staticCast<KEntityGroup>()->members();
    primitives << members;
    for (int i = 0; i < got.size(); ++i) {
        const QJsonObject o = got[i].toObject();
        EXPECT_EQ(o.value("type").toString(), types[i]) << i;
        const int layer = primitives[i]->layer();
        EXPECT_EQ(o.value("layer").toString(), QString::number(layer)) << i;
        EXPECT_EQ(o.value("color").toInt(), layer) << i;
        const std::vector<QPointF> ours = primitives[i]->type() == KEntity::PointType
            ? std::vector<QPointF> {primitives[i]->startPoint()}
            : primitives[i]->toPoints(0.0005);
        // 0.011 leaves room for the export tolerance of 0.01, the 0.0005 used to sample our side
        // and a little rounding.
        EXPECT_LT(entityfixtures::hausdorff(points(o.value("points").toArray()), ours), 0.011) << i;
    }
}

// What is exported comes back through the import as the same curves.
TEST(DxfExport, ImportGivesTheCurvesBack)
{
    const KEntityList entities = drawing().mid(0, 10);
    // The finer tolerance fits the 2e-3 limit below: 0.001 from the export and 0.0005 from
    // sampling each side.
    ASSERT_EQ(writeDxfFile("again.dxf", entities, 0.001), KDocumentFileStatus::Ok);
    const KEntityList back = importFile("again.dxf");
    ASSERT_EQ(back.size(), entities.size());
    for (const KEntityPtr &e : entities) {
        const std::vector<QPointF> ours =
            e->type() == KEntity::PointType ? std::vector<QPointF> {e->startPoint()} : e->toPoints(0.0005);
        // Each original looks for its nearest imported curve, whatever the order or kind. Starting
        // from infinity makes it fail when there is none.
        double best = INFINITY;
        for (const KEntityPtr &b : back) {
            const std::vector<QPointF> theirs = b->type() == KEntity::PointType
                ? std::vector<QPointF> {b->startPoint()}
                : b->toPoints(0.0005);
            best = std::min(best, entityfixtures::hausdorff(ours, theirs));
        }
        EXPECT_LT(best, 2e-3) << "kind " << e->type();
    }
}

// A save that fails keeps the file that was there, for both formats.
TEST(DxfExport, FailedSaveKeepsThePreviousFile)
{
    for (const QString name : {"keep.dxf", "keep.zkc"}) {
        {
            QFile old(name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("previous content");
        }
        // Files may not grow past 100 bytes while saving: the write fails.
        std::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would by default end the process; ignored, it lets the write return an error
        // instead.
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Lowers the soft limit only. The hard limit stays, so the process may raise the soft one
        // again afterwards.
        small.rlim_cur = 100;
        setrlimit(RLIMIT_FSIZE, &small);
        const KEntityList entities = drawing();
        const KDocumentFileStatus status = name.endsWith(".dxf")
            ? writeDxfFile(name, entities, 0.01)
            : writeDocumentBytes(name, encodeDocument(entities, {}, {}));
        // Restored before the checks, so that a failure cannot leave later writes limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_NE(status, KDocumentFileStatus::Ok) << name.toStdString();
        QFile kept(name);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Holds only if a writer leaves the old file alone until the new content is complete;
        // truncating it first would lose this text.
        EXPECT_EQ(kept.readAll(), QByteArray("previous content")) << name.toStdString();
    }
    EXPECT_EQ(writeDxfFile("no-such-folder/x.dxf", drawing(), 0.01), KDocumentFileStatus::CannotOpen);
}

} // namespace dxfexport_test
