/*
 * Checks text and barcode entities: where their outlines lie, what copies and transforms carry
 * over, and when the fill is worked out again. A text lays out its glyphs as closed splines around
 * an anchor point, and primitives() hands out the outlines followed by the fill. Sizes are
 * measured on the outlines themselves, so boundingRect() can be held against them. The barcode
 * test uses three plain rectangles as bars, which keeps each expected box easy to work out.
 */
#include "document/kbarcodeentity.h"
#include "document/ksplineentity.h"
#include "document/ktextentity.h"

#include "hatchfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace textentity_test {

namespace {

// A fixed family, so that sizes compare on every machine; never pixels.
const QString Font = QStringLiteral("DejaVu Sans");
constexpr double Em = 72 * 96.0 / 72; // mm: a 72 pt text is 96 mm to the em

QSharedPointer<KEntityText> textOf(const QString &s, int alignment = 0, double x = 0, double y = 0,
                                   double space = 0, double height = 72)
{
    return QSharedPointer<KEntityText>(new KEntityText(s, Font, alignment, x, y, height, 1, space));
}

QRectF outlineBox(const QSharedPointer<KEntityText> &t)
{
    return entitiesBoundingRect(t->outlines());
}

KHatchFillParams lines(double distance)
{
    KHatchFillParams set;
    set.enable = true;
    set.distance = distance;
    return set;
}

} // namespace

TEST(TextEntity, AlignmentPlacesTheInkBox)
{
    struct Case
    {
        int alignment;
        double ax; // 0 left, 0.5 centre, 1 right of the ink box
        double ay; // 0 bottom, 0.5 middle, 1 top
    };
    // 4 is the centre, 8 the upper right and 2 the lower right; 12 and -1 are out of range and are
    // placed like 0, at the lower left.
    const std::vector<Case> cases {{0, 0, 0}, {4, 0.5, 0.5}, {8, 1, 1}, {2, 1, 0}, {12, 0, 0}, {-1, 0, 0}};
    for (const Case &c : cases) {
        const auto t = textOf(QStringLiteral("Ag"), c.alignment, 10, 20);
        const QRectF box = outlineBox(t);
        EXPECT_NEAR(box.left() + c.ax * box.width(), 10, 1e-9) << c.alignment;
        // top() is the smallest y, and since y points up here that is the lower edge of the ink,
        // so ay = 0 stands for the bottom.
        EXPECT_NEAR(box.top() + c.ay * box.height(), 20, 1e-9) << c.alignment;
        EXPECT_EQ(t->boundingRect(), box);
        // Ascender to descender of DejaVu Sans: about 0.95 em at 96 dpi.
        EXPECT_GT(box.height(), 0.85 * Em);
        EXPECT_LT(box.height(), 1.05 * Em);
    }
}

TEST(TextEntity, SpacingAdvancesByInkWidthAndGap)
{
    const double inkA = outlineBox(textOf(QStringLiteral("A"))).width();
    EXPECT_GT(inkA, 0.6 * Em);
    EXPECT_LT(inkA, 0.75 * Em);
    for (double space : {0.0, 3.0}) {
        // "A A": the space advances by the gap alone.
        const auto t = textOf(QStringLiteral("A A"), 0, 0, 0, space);
        const KEntityList outlines = t->outlines();
        ASSERT_EQ(outlines.size(), 4); // two contours per A
        // Outlines 0 and 2 are the same contour of the two letters. The second A starts after the
        // ink of the first, its gap and the gap of the blank: for a space of 3 that is inkA + 6.
        EXPECT_NEAR(outlines[2]->xmin - outlines[0]->xmin, inkA + 2 * space, 1e-6) << space;
        EXPECT_NEAR(outlineBox(t).width(), 2 * inkA + 2 * space, 1e-6);
    }
    // Half the height, half the width.
    EXPECT_NEAR(outlineBox(textOf(QStringLiteral("A"), 0, 0, 0, 0, 36)).width(), inkA / 2, 1e-6);
}

TEST(TextEntity, GlyphContoursAreClosedSplines)
{
    const auto o = textOf(QStringLiteral("O"));
    ASSERT_EQ(o->outlines().size(), 2);
    for (const KEntityPtr &s : o->outlines()) {
        EXPECT_EQ(s->type(), KEntity::SplineType);
        EXPECT_TRUE(s->isClosed());
    }
    EXPECT_TRUE(o->isClosed());
    EXPECT_FALSE(o->testFlag(KEntity::Clockwise));
    EXPECT_EQ(o->type(), 9);
    const auto empty = textOf(QString());
    EXPECT_TRUE(empty->outlines().isEmpty());
    // Without ink there is nothing to measure, yet the result is a fixed 400 by 400 box and not an
    // empty one.
    EXPECT_EQ(empty->boundingRect(), QRectF(0, 0, 400, 400));
}

TEST(TextEntity, CopiesAndTransforms)
{
    // Alignment 4 puts the anchor (5, 6) at the centre of the ink box, so the checks on the moved
    // copy can compare its anchor with center().
    const auto t = textOf(QStringLiteral("Hi"), 4, 5, 6, 1.5);
    t->setLayer(4);
    t->setFillParams(1, lines(2));
    t->setContourFirst(false);
    // Turning and shearing move the anchor and leave the glyphs upright.
    const auto turned = t->rotated(QPointF(1, 1), 30).dynamicCast<KEntityText>();
    const auto sheared = t->sheared(QPointF(), 0.5, 0).dynamicCast<KEntityText>();
    ASSERT_TRUE(turned && sheared);
    // The anchor is (4, 5) away from the pivot (1, 1); turning by 30 degrees gives (1 + 3.464 -
    // 2.5, 1 + 2 + 4.330), about (1.964, 7.330).
    EXPECT_NEAR(turned->x(), 1 + 4 * std::cos(M_PI / 6) - 5 * 0.5, 1e-9);
    EXPECT_NEAR(turned->y(), 1 + 4 * 0.5 + 5 * std::cos(M_PI / 6), 1e-9);
    // A shear of 0.5 in x adds half of y: 5 + 0.5 * 6 = 8.
    EXPECT_NEAR(sheared->x(), 8, 1e-9);
    EXPECT_NEAR(sheared->y(), 6, 1e-9);
    for (const auto &c : {turned, sheared}) {
        EXPECT_NEAR(c->boundingRect().width(), t->boundingRect().width(), 1e-9);
        EXPECT_NEAR(c->boundingRect().height(), t->boundingRect().height(), 1e-9);
    }
    const auto reversed = t->reversed().dynamicCast<KEntityText>();
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->extraJson(), t->extraJson());
    EXPECT_EQ(reversed->boundingRect(), t->boundingRect());
    for (const auto &c : {turned, sheared, reversed}) {
        EXPECT_EQ(c->layer(), 4);
        EXPECT_EQ(c->outlines().first()->layer(), 4);
        EXPECT_EQ(c->fillParams()[1].distance, 2);
        EXPECT_FALSE(c->contourFirst());
    }
    const auto moved = t->translated(3, 4).dynamicCast<KEntityText>();
    EXPECT_EQ(moved->x(), 8);
    EXPECT_EQ(moved->y(), 10);
    EXPECT_NEAR(moved->boundingRect().center().x(), 8, 1e-9);
    EXPECT_NEAR(moved->boundingRect().center().y(), 10, 1e-9);
    EXPECT_NEAR(moved->boundingRect().width(), t->boundingRect().width(), 1e-9);

    // Scaled about a base point: the anchor maps and the ink box grows alike.
    const auto big = t->scaled(QPointF(1, 2), 2, 2).dynamicCast<KEntityText>();
    // Twice the offset from the base point: 1 + 2 * (5 - 1) = 9 and 2 + 2 * (6 - 2) = 10.
    EXPECT_EQ(big->x(), 9);
    EXPECT_EQ(big->y(), 10);
    EXPECT_NEAR(big->boundingRect().width(), 2 * t->boundingRect().width(), 1e-6);
    EXPECT_NEAR(big->boundingRect().height(), 2 * t->boundingRect().height(), 1e-6);
    // A text offers no nearest point; the largest double as x stands for that.
    EXPECT_EQ(t->nearestPoint(QPointF()).x(), std::numeric_limits<double>::max());
}

TEST(TextEntity, AttributesRoundTripWithoutNewLayout)
{
    const auto t = textOf(QStringLiteral("X"), 1, 2, 3, 0.5);
    const QJsonObject json = t->extraJson();
    EXPECT_EQ(json.value(QStringLiteral("text")).toString(), QStringLiteral("X"));
    EXPECT_EQ(json.value(QStringLiteral("fontName")).toString(), Font);
    EXPECT_EQ(json.value(QStringLiteral("alignment")).toInt(), 1);
    EXPECT_EQ(json.value(QStringLiteral("charHeight")).toDouble(), 72);
    const QRectF before = outlineBox(t);
    // Setting attributes stores the values and leaves the glyphs alone: the text now reads Y at x
    // = 50, but the outlines are still those of X at the old place. A key that is not named, here
    // y, keeps its value.
    t->setAttributes({{QStringLiteral("x"), 50}, {QStringLiteral("text"), QStringLiteral("Y")}});
    EXPECT_EQ(t->x(), 50);
    EXPECT_EQ(t->y(), 3);
    EXPECT_EQ(t->text(), QStringLiteral("Y"));
    EXPECT_EQ(outlineBox(t), before);
}

TEST(TextEntity, FillPiecesAndSwitches)
{
    const auto t = textOf(QStringLiteral("O"));
    const KEntityList outlines = t->outlines();
    t->setEnableContour(false);
    EXPECT_EQ(t->primitives(), outlines); // no fill: the outlines, once, whatever the switches
    t->setEnableContour(true);
    EXPECT_EQ(t->primitives(), outlines);

    // Sets are numbered 0 to 7, so 8 is refused.
    EXPECT_FALSE(t->setFillParams(8, lines(1)));
    EXPECT_TRUE(t->setFillParams(2, lines(5)));
    const KEntityList filled = t->primitives();
    ASSERT_GT(filled.size(), 2);
    // The two contours of the O come first; everything from index 2 on is fill.
    EXPECT_EQ(filled.mid(0, 2), outlines);
    const KEntityList fill = filled.mid(2);
    // Lists of shared pointers are equal only if they hold the same objects, so this shows that
    // the fill was not built a second time.
    EXPECT_EQ(t->primitives().mid(2), fill); // kept while nothing changed
    t->cutPath();
    EXPECT_EQ(t->primitives().mid(2), fill);
    t->setEnableContour(false);
    EXPECT_EQ(t->primitives(), fill);
    EXPECT_TRUE(t->setFillParams(2, lines(10)));
    t->cutPath(); // clears the shared dirty bit; the fill is still rebuilt
    // The contours are switched off by now, so both counts are of fill alone; doubling the
    // distance must lower the number.
    EXPECT_LT(t->primitives().size(), fill.size());
}

TEST(BarcodeEntity, OneSplinePerSubpath)
{
    QPainterPath path;
    path.addRect(0, 0, 1, 10);
    path.addRect(2, 0, 1, 10);
    path.addRect(5, 0, 2, 10);
    QSharedPointer<KEntityBarcode> code(new KEntityBarcode(path));
    code->setTexts(QStringLiteral("12345"), QStringLiteral("EAN"));
    EXPECT_EQ(code->type(), 10);
    ASSERT_EQ(code->children().size(), 3);
    EXPECT_FALSE(code->isClosed());
    EXPECT_EQ(code->boundingRect(), QRectF(0, 0, 7, 10));
    EXPECT_EQ(code->startPoint(), QPointF(0, 0));

    const auto back = code->reversed().dynamicCast<KEntityBarcode>();
    ASSERT_EQ(back->children().size(), 3);
    // Reversing turns round the order of the bars and the direction of each one, so the first is
    // now the bar from x = 5 to 7.
    EXPECT_EQ(back->children().first()->boundingRect(), code->children().last()->boundingRect());
    EXPECT_EQ(back->children().first()->testFlag(KEntity::Clockwise),
              !code->children().last()->testFlag(KEntity::Clockwise));
    EXPECT_EQ(back->firstText(), QStringLiteral("12345"));
    EXPECT_EQ(back->secondText(), QStringLiteral("EAN"));

    const auto turned = code->rotated(QPointF(0, 0), 90).dynamicCast<KEntityBarcode>();
    // A quarter turn sends (x, y) to (-y, x): the 7 by 10 box now spans -10 to 0 in x and 0 to 7
    // in y.
    EXPECT_NEAR(turned->boundingRect().left(), -10, 1e-9);
    EXPECT_NEAR(turned->boundingRect().width(), 10, 1e-9);
    EXPECT_EQ(turned->secondText(), QStringLiteral("EAN"));

    code->setFillParams(0, lines(0.5));
    const KEntityList prims = code->primitives();
    EXPECT_GT(prims.size(), 3);
    EXPECT_TRUE(QSharedPointer<KEntityBarcode>(new KEntityBarcode(QPainterPath()))->primitives().isEmpty());
}

} // namespace textentity_test
