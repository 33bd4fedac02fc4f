#include "dxffixtures.h"
#include "entityfixtures.h"

#include "document/dxfgroups.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "testsupport/logcapture.h"

#include <dxflib/dl_dxf.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace dxfimport_test {

using namespace dxffixtures;

namespace {

std::vector<QPointF> pointsOf(const KEntityPtr &e, double flattening)
{
    if (e->type() == KEntity::PointType)
        return {e->startPoint()};
    return e->toPoints(flattening);
}

// Every curve the independent library sees is matched by one imported
// entity running over the same points (either way round), and none is left.
void expectSameDrawing(const char *name, double tolerance = 2e-3, double flattening = 0.0005)
{
    QFile file(fixture(name) + ".json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(file.readAll()).array();
    KEntityList ours = importFile(fixture(name) + ".dxf");
    EXPECT_EQ(ours.size(), expected.size()) << name;
    for (const QJsonValue &v : expected) {
        std::vector<QPointF> want;
        for (const QJsonValue &p : v.toObject().value("points").toArray())
            want.emplace_back(p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble());
        int best = -1;
        double bestDistance = INFINITY;
        for (int i = 0; i < ours.size(); ++i) {
            const double d = entityfixtures::hausdorff(want, pointsOf(ours[i], flattening));
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        ASSERT_LT(bestDistance, tolerance)
            << name << ": no entity for " << v.toObject().value("type").toString().toStdString()
            << " starting at (" << want.front().x() << ", " << want.front().y() << ")";
        ours.removeAt(best);
    }
}

} // namespace

// Arcs, circles, polylines and ellipses against -Z lie mirrored where CAD
// programs draw them; the +Z arc from 350 to 10 degrees stays the short one.
TEST(DxfImport, MinusZExtrusionLandsWhereDrawn)
{
    expectSameDrawing("minusz");
    const KEntityList entities = importFile(fixture("minusz.dxf"));
    for (const KEntityPtr &e : entities) {
        if (e->type() == KEntity::CircleType) {
            EXPECT_TRUE(e.staticCast<KEntityCircle>()->clockwise());
        }
    }
    const auto plainArc = entities.last().staticCast<KEntityArc>();
    EXPECT_NEAR(plainArc->startAngle(), -10 * M_PI / 180, 1e-12);
    EXPECT_NEAR(plainArc->endAngle(), 10 * M_PI / 180, 1e-12);
}

// Base points, scale and rotation, arrays along the turned block axes,
// nested blocks (also defined after their use), a mirrored insert.
TEST(DxfImport, BlocksPlacedAsDrawn)
{
    expectSameDrawing("blocks");
}

TEST(DxfImport, BlockPlacedTwiceGivesTwoEntities)
{
    const KEntityList entities = importFile(fixture("blocks.dxf"));
    ASSERT_GE(entities.size(), 6);
    for (int i = 0; i < entities.size(); ++i)
        for (int j = i + 1; j < entities.size(); ++j)
            ASSERT_NE(entities[i].data(), entities[j].data());
}

TEST(DxfImport, SplinesWithGivenKnots)
{
    expectSameDrawing("splines");
    const KEntityList entities = importFile(fixture("splines.dxf"));
    ASSERT_FALSE(entities.isEmpty());
    // Seven control points, knots 0 0 0 0 1 2 3 4 4 4 4: four cubic pieces.
    const QPainterPath path = entities.first().staticCast<KEntitySpline>()->path();
    EXPECT_EQ(path.elementCount(), 1 + 4 * 3);
}

TEST(DxfImport, InconsistentSplinesAreSkippedWithAWarning)
{
    LogCapture log;
    const KEntityList entities = importFile(fixture("badsplines.dxf"));
    ASSERT_EQ(entities.size(), 1); // the line; degree 1 is dropped silently
    EXPECT_EQ(entities.first()->type(), KEntity::LineType);
    EXPECT_EQ(log.count(QStringLiteral("DXF样条数据不一致")), 1);
}

TEST(DxfImport, SelfInsertingBlocksAreRefused)
{
    LogCapture log;
    const KEntityList entities = importFile(fixture("selfinsert.dxf"));
    // SELF: its line once; C1: circle, then C2's point, whose C1 is refused; SOUND: its line.
    QList<int> types;
    for (const KEntityPtr &e : entities)
        types.append(e->type());
    EXPECT_EQ(types,
              (QList<int> {KEntity::LineType, KEntity::CircleType, KEntity::PointType, KEntity::LineType}));
    EXPECT_TRUE(log.contains(QStringLiteral("DXF块引用自身或嵌套过深")));
}

TEST(DxfImport, DeepBlockNestingIsCapped)
{
    LogCapture log;
    const KEntityList entities = importFile(fixture("deepblocks.dxf"));
    // D199 is too deep and gives nothing; D10 is fine.
    ASSERT_EQ(entities.size(), 1);
    EXPECT_EQ(entities.first()->type(), KEntity::LineType);
    EXPECT_TRUE(log.contains(QStringLiteral("DXF块引用自身或嵌套过深")));
}

TEST(DxfImport, LayersNumberedByNameThenFileOrder)
{
    const KEntityList entities = importFile(fixture("layers.dxf"));
    ASSERT_EQ(entities.size(), 6);
    // Layer "0" first, then "A", then "B"; cut orders follow.
    const int layers[] = {1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(entities[i]->layer(), layers[i]) << i;
        EXPECT_EQ(entities[i]->cutOrder.load(), i + 1);
    }
    EXPECT_EQ(entities[0]->endPoint(), QPointF(1, 1));
}

// Layers that take turns: the list runs by layer name, and within a layer
// in file order, whether or not a layer's entities come first in the file.
TEST(DxfImport, InterleavedLayersKeepTheirFileOrder)
{
    const char *const layerOf[] = {"B", "A", "B", "0", "A", "B", "0"};
    QByteArray file = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 7; ++i)
        file += "0\nLINE\n8\n" + QByteArray(layerOf[i]) + "\n10\n" + QByteArray::number(i) +
            "\n20\n0\n11\n" + QByteArray::number(i) + "\n21\n1\n";
    file += "0\nENDSEC\n0\nEOF\n";
    KDxfImport receiver;
    ASSERT_TRUE(readDxfBytes(file, receiver));
    KDxfLayerNumbering numbering;
    const KEntityList entities = receiver.finish(numbering);
    const int fileIndex[] = {3, 6, 1, 4, 0, 2, 5}; // "0", then "A", then "B"
    const int layer[] = {1, 1, 2, 2, 3, 3, 3};
    ASSERT_EQ(entities.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(entities[i]->xmin, fileIndex[i]) << i;
        EXPECT_EQ(entities[i]->layer(), layer[i]) << i;
        EXPECT_EQ(entities[i]->cutOrder.load(), i + 1) << i;
    }
}

TEST(DxfImport, LayersPastTheSixteenthGoToLayerZeroAndTheOperatorIsTold)
{
    LogCapture log;
    const KEntityList entities = importFile(fixture("manylayers.dxf"));
    ASSERT_EQ(entities.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(entities[i]->layer(), i < 16 ? i + 1 : 0) << i;
    EXPECT_TRUE(log.contains(QStringLiteral("4个图元放在图层0")));
}

TEST(DxfImport, DegeneratePiecesAreDropped)
{
    const KEntityList entities = importFile(fixture("pieces.dxf"));
    ASSERT_EQ(entities.size(), 3); // one line, the closed square, the closed old-style polyline
    EXPECT_EQ(entities[0]->type(), KEntity::LineType);
    const auto square = entities[1].staticCast<KEntityPolyline>()->vertices();
    ASSERT_EQ(square.size(), 5);
    EXPECT_EQ(square.first().x, square.last().x);
    EXPECT_EQ(square.first().y, square.last().y);
    EXPECT_EQ(entities[2].staticCast<KEntityPolyline>()->vertices().size(), 4);
}

TEST(DxfImport, UnreadableFileFails)
{
    bool ok = true;
    EXPECT_TRUE(importFile("no-such-file.dxf", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

// Rational splines follow the curve the independent library evaluates
// within 0.001 mm (a quarter circle, circle arcs, a weighted free cubic,
// equal weights other than 1); all are spline entities.
TEST(DxfImport, RationalSplinesKeepTheirWeights)
{
    expectSameDrawing("rational", 1e-3, 1e-5);
    const KEntityList entities = importFile(fixture("rational.dxf"));
    ASSERT_EQ(entities.size(), 6);
    for (const KEntityPtr &e : entities)
        EXPECT_EQ(e->type(), KEntity::SplineType);
    // The quarter circle of radius 10 about the origin.
    for (const QPointF &p : entities.first()->toPoints(1e-5))
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 10, 1e-3);
}

// Splines given only by fit points are still left out, but the import says
// how many: one warning, naming the count.
TEST(DxfImport, FitPointSplinesLeftOutAreCounted)
{
    LogCapture log;
    const KEntityList entities = importFile(fixture("fitpoints.dxf"));
    QList<int> types;
    for (const KEntityPtr &e : entities)
        types.append(e->type());
    EXPECT_EQ(types, (QList<int> {KEntity::SplineType, KEntity::LineType, KEntity::CircleType}));
    EXPECT_EQ(log.count(QStringLiteral("仅由拟合点定义的样条未导入")), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("有 2 条仅由拟合点定义的样条未导入")));

    LogCapture quiet;
    importFile(fixture("splines.dxf"));
    EXPECT_FALSE(quiet.contains(QStringLiteral("拟合点")));
}

namespace {

// What the DXF reader sized its buffers by, as it hands it on.
class SizeRecorder : public KDxfImport
{
public:
    qint64 largest = 0;
    qint64 leaderVertices = 0;
    void addSpline(const DL_SplineData &d) override
    {
        // The reader's counts are ints; it sizes nothing by one below 1.
        largest = std::max<qint64>({largest, int(d.nKnots), int(d.nControl), int(d.nFit)});
        KDxfImport::addSpline(d);
    }
    void addPolyline(const DL_PolylineData &d) override
    {
        largest = std::max<qint64>(largest, int(d.number));
        KDxfImport::addPolyline(d);
    }
    void addLeaderVertex(const DL_LeaderVertexData &) override { ++leaderVertices; }
};

} // namespace

// A SPLINE, LWPOLYLINE or LEADER whose count is written so that a strict
// number check refuses it while the reader's own reading takes its leading
// digits (or an overflow wraps into a large int) would make the reader size
// its buffers for billions of items. Every such count is held to the items
// the entity has; the curves around it stay.
TEST(DxfImport, DeclaredCountsAreHeldToWhatTheFileHolds)
{
    const QByteArray counts[] = {
        "2000000000",
        "2000000000/",
        "2000000000\xff",
        "   2000000000",
        "\t+2000000000",
        "6442450943", // 2^32 + 2^31 - 1: the reader's int is 2^31 - 1
        "2147483647x",
        "9223372036854775808123", // past 2^63: the reader's long saturates
        "-4294967196", // wraps to 100 as an int
    };
    struct Entity
    {
        const char *name;
        QByteArray before; // groups up to the count's code
        QByteArray code;
        QByteArray after; // the items it really has
    };
    const Entity entities[] = {
        {"spline knots", "0\nSPLINE\n71\n3\n", "72",
         "\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n"
         "10\n0\n20\n0\n10\n1\n20\n1\n10\n2\n20\n0\n10\n3\n20\n1\n"},
        {"spline control points", "0\nSPLINE\n71\n3\n72\n8\n", "73",
         "\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n40\n1\n40\n1\n10\n0\n20\n0\n10\n1\n20\n1\n"},
        {"spline fit points", "0\nSPLINE\n71\n3\n", "74", "\n11\n0\n21\n0\n11\n1\n21\n1\n"},
        {"polyline vertices", "0\nLWPOLYLINE\n", "90", "\n10\n0\n20\n0\n10\n5\n20\n5\n"},
        {"leader vertices", "0\nLEADER\n", "76", "\n10\n0\n20\n0\n10\n5\n20\n5\n"},
        {"code with trailing text", "0\nSPLINE\n71\n3\n", "72/", "\n40\n0\n"},
        {"code that wraps to 72", "0\nSPLINE\n71\n3\n", " -4294967224", "\n40\n0\n"},
    };
    for (const Entity &e : entities) {
        for (const QByteArray &count : counts) {
            const QByteArray file = "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n" + e.before +
                e.code + "\n" + count + e.after + "0\nLINE\n10\n0\n20\n0\n11\n0\n21\n1\n0\nENDSEC\n0\nEOF\n";
            SizeRecorder receiver;
            EXPECT_TRUE(readDxfBytes(file, receiver));
            EXPECT_LE(receiver.largest, 8) << e.name << " " << count.toStdString();
            EXPECT_LE(receiver.leaderVertices, 2) << e.name << " " << count.toStdString();
            KDxfLayerNumbering numbering;
            const KEntityList imported = receiver.finish(numbering);
            int lines = 0;
            for (const KEntityPtr &x : imported)
                lines += x->type() == KEntity::LineType ? 1 : 0;
            EXPECT_EQ(lines, 2) << e.name << " " << count.toStdString();
        }
    }
}

// Honest counts reach the reader as written; a spline after one with counts
// declares its own (none carried over), and a line of more than the reader's
// 1023 bytes (on which it would wait for ever) is cut, the rest read.
TEST(DxfImport, HonestCountsStayAndLongLinesDoNotStopTheReader)
{
    SizeRecorder receiver;
    ASSERT_TRUE(readDxfFile(fixture("splines.dxf"), receiver));
    EXPECT_EQ(receiver.largest, 11);
    KDxfLayerNumbering numbering;
    EXPECT_EQ(receiver.finish(numbering).size(), 4);

    const QByteArray spline = "0\nSPLINE\n71\n3\n72\n8\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n40\n1\n"
                              "40\n1\n40\n1\n10\n0\n20\n0\n10\n1\n20\n1\n10\n2\n20\n0\n10\n3\n20\n1\n";
    const QByteArray file = "0\nSECTION\n2\nENTITIES\n" + spline +
        "0\nSPLINE\n71\n3\n10\n5\n20\n5\n0\nTEXT\n1\n" + QByteArray(5000, 'x') +
        "\n0\nLINE\n10\n0\n20\n0\n11\n0\n21\n1\n0\nENDSEC\n0\nEOF\n";
    KDxfImport plain;
    ASSERT_TRUE(readDxfBytes(file, plain));
    KDxfLayerNumbering again;
    QList<int> types;
    for (const KEntityPtr &e : plain.finish(again))
        types.append(e->type());
    EXPECT_EQ(types, (QList<int> {KEntity::SplineType, KEntity::LineType}));
}

namespace {

// What an import gave, in a form two imports can be compared by: each
// entity's kind, layer and box, and the largest count the reader sized by.
QStringList summary(SizeRecorder &receiver)
{
    QStringList out {QString::number(receiver.largest)};
    KDxfLayerNumbering numbering;
    for (const KEntityPtr &e : receiver.finish(numbering)) {
        const QRectF box = e->boundingRect();
        out.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(e->type())
                       .arg(e->layer())
                       .arg(box.x(), 0, 'f', 6)
                       .arg(box.y(), 0, 'f', 6)
                       .arg(box.width(), 0, 'f', 6)
                       .arg(box.height(), 0, 'f', 6));
    }
    return out;
}

} // namespace

// A file is read off the disk a piece at a time. Pieces as small as one byte
// cut every pair, every long line, CR LF breaks and the counted items a
// declared count is checked against: the import is the one of the whole
// file read at once.
TEST(DxfImport, ReadingInPiecesGivesWhatTheWholeFileGives)
{
    QList<QByteArray> files;
    for (const char *name : {"minusz.dxf", "blocks.dxf", "splines.dxf", "rational.dxf", "fitpoints.dxf",
                             "layers.dxf", "pieces.dxf"}) {
        QFile f(fixture(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        files.append(f.readAll());
    }
    const QByteArray spline = "0\nSPLINE\n8\nA\n71\n3\n72\n2000000000/\n73\n4\n40\n0\n40\n0\n40\n0\n40\n0\n40\n1\n"
                              "40\n1\n40\n1\n40\n1\n10\n0\n20\n0\n10\n1\n20\n1\n10\n2\n20\n0\n10\n3\n20\n1\n";
    const QByteArray line = "0\nLINE\n8\nB\n10\n0\n20\n0\n11\n4\n21\n1\n";
    files.append("0\nSECTION\n2\nENTITIES\n" + spline + line + "0\nTEXT\n1\n" + QByteArray(3000, 'x') + "\n" +
                 line + "0\nENDSEC\n0\nEOF\n");
    QByteArray crlf = files.last();
    crlf.replace("\n", "\r\n");
    files.append(crlf);
    files.append("0\nSECTION\n2\nENTITIES\n" + line + spline + "0\nENDSEC\n0\nEOF"); // no last line break

    for (int f = 0; f < files.size(); ++f) {
        SizeRecorder whole;
        ASSERT_TRUE(readDxfBytes(files[f], whole));
        const QStringList expected = summary(whole);
        ASSERT_GT(expected.size(), 1) << "file " << f;
        for (int piece : {1, 2, 7, 64, 4096}) {
            QBuffer device(&files[f]);
            ASSERT_TRUE(device.open(QIODevice::ReadOnly));
            SizeRecorder pieces;
            DL_Dxf reader;
            EXPECT_TRUE(dxfgroups::feedPieces(device, reader, pieces, piece));
            EXPECT_EQ(summary(pieces), expected) << "file " << f << ", pieces of " << piece;
        }
    }
}

} // namespace dxfimport_test
