#include "dxffixtures.h"
#include "entityfixtures.h"

#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "testsupport/logcapture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace dxffixtures;

namespace {

std::vector<QPointF> pointsOf(const KEntityPtr &e)
{
    if (e->type() == KEntity::PointType)
        return {e->startPoint()};
    return e->toPoints(0.0005);
}

// Every curve the independent library sees is matched by one imported
// entity running over the same points (either way round), and none is left.
void expectSameDrawing(const char *name)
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
            const double d = entityfixtures::hausdorff(want, pointsOf(ours[i]));
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        ASSERT_LT(bestDistance, 2e-3)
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

// A count declared past the end of the file is cut down before the reader
// sizes its buffers by it; honest counts and other entities stay as written.
TEST(DxfImport, DeclaredCountsAreBoundedByTheFile)
{
    const QByteArray bomb = "0\nSECTION\n2\nENTITIES\n0\nSPLINE\n71\n3\n72\n2000000000\n73\n4\n40\n0\n"
                            "0\nTEXT\n72\n2000000000\n0\nENDSEC\n0\nEOF\n";
    const QByteArray bounded = dxfWithBoundedCounts(bomb);
    EXPECT_TRUE(bounded.contains("72\n6\n73\n4\n")) << bounded.constData(); // 6 pairs follow it
    EXPECT_TRUE(bounded.contains("TEXT\n72\n2000000000\n"));
    const QByteArray honest = fixture("splines.dxf").isEmpty() ? QByteArray() : [] {
        QFile f(fixture("splines.dxf"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(dxfWithBoundedCounts(honest), honest);
    KDxfImport receiver;
    EXPECT_TRUE(readDxfBytes(bomb, receiver));
}
