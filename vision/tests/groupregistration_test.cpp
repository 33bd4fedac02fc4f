// Registration of the current mark group from the facade's mark lists, the
// edge-mark corners, the fourth mark, the scale check, and the whole-drawing
// affine fit.
#include "cutting/kcutter.h"
#include "facade/kaddnewfunction.h"
#include "testsupport/logcapture.h"
#include "vision/drawingregistration.h"
#include "vision/kmodifyfunction.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes theoretical and measured marks into the facade's lists, has the current group registered,
// and checks the returned result, the logged text and the projection stored under the group's
// number. The measured marks are mostly the theoretical ones scaled about the origin and then
// shifted, so the right mapping is known in advance. The facade, cutter, vision view and
// projection store are shared single objects, so the fixture sets the switches before each test
// and clears them afterwards. The last two tests need no group: they call the outline check and
// the whole-drawing fit directly.
QVector<QPointF> moved(const QVector<QPointF> &points, double dx, double dy, double sx = 1, double sy = 1)
{
    QVector<QPointF> out;
    for (const QPointF &p : points)
        out.append(QPointF(p.x() * sx + dx, p.y() * sy + dy));
    return out;
}

// Edge marks whose blocks of four cross at the given corners: two marks on a
// horizontal edge through the corner, then two on a vertical one.
QVector<QPointF> edgeMarks(const QVector<QPointF> &corners)
{
    // For the corner (200, 0) the block is (180, 0), (190, 0), (200, -20), (200, -10). The corner
    // itself is not among the marks, so it has to come from crossing the two lines.
    QVector<QPointF> marks;
    for (const QPointF &c : corners)
        marks << c + QPointF(-20, 0) << c + QPointF(-10, 0) << c + QPointF(0, -20) << c + QPointF(0, -10);
    return marks;
}

const QVector<QPointF> sheetCorners = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};

} // namespace

class GroupRegistration : public ::testing::Test
{
protected:
    // Serves both as the group's number and as its index into the special-identification lists,
    // which must therefore hold at least eight entries.
    static constexpr int group = 7;

    void SetUp() override
    {
        // A projection left from an earlier test would make the checks for "nothing stored" fail
        // and could pass for a new result.
        KOutCProjection::ins()->clearJection();
        setSpecial(false, 0);
        KCutter::ins()->set_useEdgeIndentify(false);
        KVisionView::ins()->set_useStackShrinkage(false);
        KVisionView::ins()->set_thresholdValue(2);
        facade->set_currentCutGP(group);
    }
    void TearDown() override
    {
        // Restores the switches first; the current group is set to 0 last because SetUp() has just
        // made it 7.
        SetUp();
        facade->set_groupN({});
        facade->set_markGroupN({});
        facade->set_theoryNew({});
        facade->set_actualNew({});
        facade->set_currentCutGP(0);
    }
    // Group 3 with two marks first, then the group under test.
    void marks(const QVector<QPointF> &theory, const QVector<QPointF> &actual)
    {
        // The lists run side by side: group 3 owns two marks, group 7 the rest. The marks of both
        // lie in one flat list, so those of group 7 start at index 2 and a wrong offset would pick
        // up points of group 3.
        facade->set_groupN({3, group});
        facade->set_markGroupN({2, int(theory.size())});
        facade->set_theoryNew(QList<QPointF>({{-500, -500}, {-400, -500}}) + theory.toList());
        facade->set_actualNew(QList<QPointF>({{-500, -500}, {-400, -500}}) + actual.toList());
    }
    void setSpecial(bool on, int method)
    {
        // These are local copies; changes reach the facade through the setters below.
        QList<bool> special = facade->specialIdentify();
        QList<int> methods = facade->specialIdentifyMethod();
        special[group] = on;
        methods[group] = method;
        facade->set_specialIdentify(special);
        facade->set_specialIdentifyMethod(methods);
    }
    QSharedPointer<CProjection> stored() const { return KOutCProjection::ins()->projection(group); }

    KAddNewFunction *facade = KAddNewFunction::ins();
    KModifyFunction *modify = KModifyFunction::ins();
};

TEST_F(GroupRegistration, OneMarkIsAcceptedOnlyWhenAModelFoundIt)
{
    marks({{10, 10}}, {{11, 12}});
    for (int method : {2, 0, 1}) {
        SCOPED_TRACE(method);
        // The flag starts as the opposite of what is expected afterwards: off for method 2, on for
        // 0 and 1. This proves that the call itself switches it. Even the accepted single mark
        // stores no projection.
        setSpecial(method != 2, method);
        LogCapture log;
        EXPECT_EQ(modify->currentGroupcalTransForm(), method == 2);
        EXPECT_EQ(facade->specialIdentify().at(group), method == 2);
        EXPECT_TRUE(log.contains(method == 2 ? "1个Mark点定位，必须使用模型并且模型不能为点或者圆"
                                             : "1个Mark点定位计算失败，使用了非模型类型，或者使用的模型为圆或者点"));
        EXPECT_TRUE(stored().isNull());
    }
}

TEST_F(GroupRegistration, RefusalsLogTheirTexts)
{
    const QVector<QPointF> line = {{0, 0}, {50, 0}, {100, 0}, {0, 80}};
    QVector<QPointF> many;
    // Marks 0, 7 and 14 all have y = 0, so this list also contains three in a line, yet the
    // expected text is the one about the count.
    for (int i = 0; i < 21; ++i)
        many.append(QPointF(i * 10, (i * i) % 7 * 10));
    QVector<QPointF> parallel = edgeMarks({{0, 0}});
    // Moves the second pair to y = 30, parallel to the first pair at y = 0, so the two lines have
    // no crossing.
    parallel[2] = QPointF(0, 30);
    parallel[3] = QPointF(10, 30);
    struct Case
    {
        const char *name;
        QVector<QPointF> theory;
        bool edges;
        bool twoOnly;
        QString text;
    };
    // Six edge marks get the same text as two or five although six is even and above 4, because a
    // corner takes a whole block of four.
    const Case cases[] = {
        {"no marks of the group", {}, false, false, "7 组 mark数据太少"},
        {"no marks, edges", {}, true, false, "7组mark点个数不能为奇数且必须大于等于4"},
        {"two edge marks", line.mid(0, 2), true, false, "7组mark点个数不能为奇数且必须大于等于4"},
        {"five edge marks", edgeMarks({{0, 0}}) + line.mid(0, 1), true, false, "7组mark点个数不能为奇数且必须大于等于4"},
        {"six edge marks", edgeMarks({{0, 0}}) + line.mid(0, 2), true, false, "7组mark点个数不能为奇数且必须大于等于4"},
        {"parallel edges", parallel, true, false, "除了第一条和最后一条直线外，相邻直线上的mard点必须顺序相连"},
        {"twenty-one marks", many, false, false, "7 组 mark点个数超范围"},
        {"three in a line", line, false, false, "7 组 mark三点共线"},
        {"by two marks, none", {}, false, true, "7 组 mark数据太少"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KCutter::ins()->set_useEdgeIndentify(c.edges);
        KVisionView::ins()->set_useStackShrinkage(c.twoOnly);
        // A plain shift keeps all distances, so the refusal must come from the number or
        // arrangement of the marks and not from the scale.
        marks(c.theory, moved(c.theory, 1, 2));
        LogCapture log;
        EXPECT_FALSE(modify->currentGroupcalTransForm());
        EXPECT_TRUE(log.contains(c.text)) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(stored().isNull());
    }
}

TEST_F(GroupRegistration, EdgeMarksAreFittedByTheirCorners)
{
    KCutter::ins()->set_useEdgeIndentify(true);
    // Two blocks: two corners, the rigid fit.
    QVector<QPointF> theory = edgeMarks(sheetCorners.mid(0, 2));
    marks(theory, moved(theory, 1, 2));
    ASSERT_TRUE(modify->currentGroupcalTransForm());
    ASSERT_TRUE(stored());
    EXPECT_TRUE(stored()->rigidFit());
    EXPECT_NEAR(stored()->mapPoint(QPointF(200, 0)).x(), 201, 1e-9);

    // Four blocks: four corners, the projective fit.
    KOutCProjection::ins()->clearJection();
    theory = edgeMarks(sheetCorners);
    marks(theory, moved(theory, 1, 2));
    ASSERT_TRUE(modify->currentGroupcalTransForm());
    ASSERT_TRUE(stored());
    EXPECT_FALSE(stored()->rigidFit());
    EXPECT_EQ(stored()->theoryPoints(), sheetCorners);
    // A point that is neither mark nor corner; the shift by (1, 2) takes it to (51, 52).
    const QPointF m = stored()->mapPoint(QPointF(50, 50));
    EXPECT_NEAR(m.x(), 51, 1e-9);
    EXPECT_NEAR(m.y(), 52, 1e-9);
}

TEST_F(GroupRegistration, ThreeMarksAreCompletedToAParallelogram)
{
    const QVector<QPointF> theory = {{0, 0}, {10, 0}, {0, 5}};
    int n = 3;
    QPointF fourthTheory, fourthActual;
    const QVector<QPointF> actual = moved(theory, 3, 4);
    // The fourth point is the second plus the third minus the first: (10, 0) + (0, 5) - (0, 0) =
    // (10, 5), and for the measured marks (13, 4) + (3, 9) - (3, 4) = (13, 9). The count is passed
    // by reference and raised to 4.
    modify->markFourthVerexPoint(n, theory.constData(), actual.constData(), fourthTheory, fourthActual);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(fourthTheory, QPointF(10, 5));
    EXPECT_EQ(fourthActual, QPointF(13, 9));
    // Any other count is refused and changes nothing.
    n = 4;
    // The assignment inside the argument list sets the marker value (-1, -1) before the call, so a
    // write by the function would show.
    modify->markFourthVerexPoint(n, theory.constData(), actual.constData(), fourthTheory, fourthActual = QPointF(-1, -1));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(fourthActual, QPointF(-1, -1));

    marks(theory, actual);
    ASSERT_TRUE(modify->currentGroupcalTransForm());
    EXPECT_EQ(stored()->theoryPoints().size(), 4);
    EXPECT_NEAR(stored()->mapPoint(QPointF(10, 5)).x(), 13, 1e-9);
}

TEST_F(GroupRegistration, ScaleErrorAgainstTheLimit)
{
    const QVector<QPointF> theory = {{0, 0}, {100, 0}, {100, 80}, {0, 80}, {40, 30}};
    struct Case
    {
        QVector<QPointF> theory;
        QVector<QPointF> actual;
        double limit;
        bool stored;
        const char *text;
    };
    // The limit is in percent. A width of 100 measured as 102 is 2 %, accepted under 3 and refused
    // over 1; with two marks, 100 against 100.5 is 0.5 %. The shift by (5, 5) does not count.
    const Case cases[] = {
        {theory, moved(theory, 5, 5, 1.02, 1.0), 3, true, "涨缩 = 2.000000%"},
        {theory, moved(theory, 5, 5, 1.02, 1.0), 1, false, "涨缩 = 2.000000%"},
        {{{0, 0}, {100, 0}}, {{0, 0}, {100.5, 0}}, 2, true, "涨缩 = 0.500000%"},
        {{{0, 0}, {100, 0}}, {{0, 0}, {100.5, 0}}, 0.4, false, "涨缩 = 0.500000%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KOutCProjection::ins()->clearJection();
        KVisionView::ins()->set_thresholdValue(c.limit);
        marks(c.theory, c.actual);
        LogCapture log;
        EXPECT_EQ(modify->currentGroupcalTransForm(), c.stored);
        EXPECT_EQ(!stored().isNull(), c.stored);
        EXPECT_TRUE(log.contains(c.text)) << log.messages().join('\n').toStdString();
        // The theoretical values are logged for accepted and refused groups alike, while the text
        // checked next appears just for accepted ones.
        EXPECT_TRUE(log.contains("理论值=="));
        EXPECT_EQ(log.contains("正常"), c.stored);
    }
}

TEST_F(GroupRegistration, TwoMarksOnlyUsesTheFirstTwo)
{
    KVisionView::ins()->set_useStackShrinkage(true);
    const QVector<QPointF> theory = {{0, 0}, {100, 0}, {100, 80}, {0, 80}};
    QVector<QPointF> actual = moved(theory, 2, 1);
    // The plain shift would have put this mark at (2, 81).
    actual[3] = QPointF(50, 50); // far off, but not used
    marks(theory, actual);
    ASSERT_TRUE(modify->currentGroupcalTransForm());
    EXPECT_TRUE(stored()->rigidFit());
}

TEST_F(GroupRegistration, AGroupBeyondTheListsIsRefused)
{
    for (int g : {-1, 200, 250}) {
        facade->set_currentCutGP(g);
        marks({{10, 10}}, {{11, 12}});
        // Must follow marks(), which files the points under group 7. With them refiled under g the
        // group does have a mark, so the refusal comes from its number.
        facade->set_groupN({3, g});
        LogCapture log;
        EXPECT_FALSE(modify->currentGroupcalTransForm());
        EXPECT_TRUE(log.contains(QString::number(g)));
    }
}

TEST(OutlineScaleCheck, BoxesAgainstTheLimit)
{
    KVisionView::ins()->set_thresholdValue(2);
    const QPointF theory[3] = {{0, 0}, {100, 0}, {100, 50}};
    const QPointF wide[3] = {{0, 0}, {103, 0}, {103, 50}};
    const QPointF tall[3] = {{0, 0}, {100, 0}, {100, 52}};
    KModifyFunction *modify = KModifyFunction::ins();
    // With a count of 1 just the first point is looked at and there is no box to compare, so the
    // list refused below with a count of 3 passes here.
    EXPECT_TRUE(modify->checkOutLine(1, theory, wide, 0));
    EXPECT_TRUE(modify->checkOutLine(3, theory, theory, 0));
    LogCapture log;
    EXPECT_FALSE(modify->checkOutLine(3, theory, wide, 0));
    EXPECT_TRUE(log.contains("涨缩过大X==="));
    // The width is unchanged, but 50 against 52 is 4 %, over the limit of 2 in y alone.
    EXPECT_FALSE(modify->checkOutLine(3, theory, tall, 0));
    EXPECT_TRUE(log.contains("涨缩过大Y==="));
}

TEST(DrawingRegistration, RobustAffineFit)
{
    // Two marks: turned a quarter.
    QTransform t = fitDrawingTransform({{0, 0}, {100, 0}}, {{0, 0}, {0, 100}});
    // A quarter turn takes (x, y) to (-y, x), for example (30, -20) to (20, 30). Points off the
    // line through the two marks show that the fit neither mirrors nor skews.
    for (const QPointF &p : {QPointF(10, 0), QPointF(30, -20), QPointF(-5, 7)}) {
        EXPECT_NEAR(t.map(p).x(), -p.y(), 1e-6);
        EXPECT_NEAR(t.map(p).y(), p.x(), 1e-6);
    }
    // One mark 4 mm off among five is left out.
    const QVector<QPointF> theory = {{0, 0}, {300, 0}, {300, 200}, {0, 200}, {150, 100}};
    QVector<QPointF> actual = moved(theory, 2, -1);
    // The shift gives (152, 99) and the error makes it (156, 99). A plain least-squares fit over
    // all five would put this point, their centroid, at x = 152.8; the expected 152 needs the
    // stray mark left out.
    actual[4] += QPointF(4, 0);
    t = fitDrawingTransform(theory, actual);
    EXPECT_NEAR(t.map(QPointF(150, 100)).x(), 152, 1e-6);
    EXPECT_NEAR(t.map(QPointF(150, 100)).y(), 99, 1e-6);
    // Nothing to fit: the identity.
    EXPECT_TRUE(fitDrawingTransform({{0, 0}}, {{5, 5}}).isIdentity());
    // Lists of unequal length cannot be paired, and below a coordinate that is not a number makes
    // the fit unusable; both yield the identity.
    EXPECT_TRUE(fitDrawingTransform({{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {6, 5}}).isIdentity());
    EXPECT_TRUE(fitDrawingTransform({{0, 0}, {1, 0}}, {{NAN, 5}, {6, 5}}).isIdentity());
}
