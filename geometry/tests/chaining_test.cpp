#include "geometry/chaining.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>

namespace chaining_test {

TEST(TurnAngle, StraightIsZeroReversalIsPi)
{
    struct Case
    {
        QPointF a, b, c;
        double turn; // rad
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {2, 0}, 0},
        {{0, 0}, {1, 0}, {0, 0}, M_PI},
        {{0, 0}, {1, 0}, {1, 5}, M_PI / 2},
        {{0, 0}, {1, 0}, {2, 1}, M_PI / 4},
        {{0, 0}, {1, 0}, {0, 1}, 3 * M_PI / 4},
        {{0, 0}, {1e-7, 0}, {0, 1}, 0}, // first leg too short
        {{0, 0}, {1, 0}, {1, 1e-7}, 0}, // second leg too short
        {{0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}, 0}, // rounding must not make a NaN
    };
    for (const Case &c : cases)
        EXPECT_NEAR(turnAngle(c.a, c.b, c.c), c.turn, 1e-7) << c.c.x() << "," << c.c.y();
}

namespace {

using Pieces = std::vector<KPathPiece>;

// Every second piece of a chained result is a connection from the end of
// the piece before it to the start of the piece after it.
void expectLinked(const Pieces &chain)
{
    ASSERT_EQ(chain.size() % 2, 1u);
    for (std::size_t i = 1; i + 1 < chain.size(); i += 2) {
        EXPECT_EQ(chain[i].front(), chain[i - 1].back()) << i;
        EXPECT_EQ(chain[i].back(), chain[i + 1].front()) << i;
    }
}

KPathPiece line(double x1, double y1, double x2, double y2)
{
    return {QPointF(x1, y1), QPointF(x2, y2)};
}

KPathPiece arcPoints(int n)
{
    KPathPiece p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(10 * std::cos(i * 0.1), 10 * std::sin(i * 0.1));
    return p;
}

} // namespace

TEST(ChainPathPieces, EmptyAndSinglePieces)
{
    EXPECT_TRUE(chainPathPieces({}).empty());
    EXPECT_TRUE(chainPathPieces({KPathPiece()}).empty());

    // Ten points: taken whole, alone, without any connection.
    const Pieces whole = chainPathPieces({arcPoints(10)});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].size(), 10u);

    // Nine points or fewer: its line pieces, joined by connections.
    const Pieces broken = chainPathPieces({arcPoints(9)});
    EXPECT_EQ(broken.size(), 2u * 8 - 1);
    expectLinked(broken);
    for (std::size_t i = 0; i < broken.size(); i += 2)
        EXPECT_EQ(broken[i].size(), 2u);
}

TEST(ChainPathPieces, StraightContinuationGetsATwoPointConnection)
{
    const Pieces chain =
        chainPathPieces({arcPoints(10),
                         {QPointF(30, 0), QPointF(40, 0), QPointF(50, 0), QPointF(60, 0), QPointF(70, 0),
                          QPointF(80, 0), QPointF(90, 0), QPointF(100, 0), QPointF(110, 0), QPointF(120, 0)},
                         {QPointF(130, 0), QPointF(140, 0)}});
    expectLinked(chain);
    // The last two pieces continue each other straight on.
    bool found = false;
    for (std::size_t i = 1; i < chain.size(); i += 2) {
        if (chain[i].front() == QPointF(120, 0) && chain[i].back() == QPointF(130, 0)) {
            EXPECT_EQ(chain[i].size(), 2u);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(ChainPathPieces, LinePiecesTravelClassByClass)
{
    // Given mixed, the vertical ones (class 0) come first, then 45 degrees
    // rising (class 1), horizontal (class 2), 45 degrees falling (class 3).
    const Pieces input {line(0, 0, 10, 0),  line(0, 0, 5, 5),    line(20, 0, 20, 10),
                        line(0, 20, 5, 15), line(0, 30, 10, 30), line(30, 0, 30, 10)};
    const Pieces chain = chainPathPieces(input);
    expectLinked(chain);
    ASSERT_EQ(chain.size(), 11u);
    const auto direction = [](const KPathPiece &p) {
        const QPointF d = p.back() - p.front();
        if (std::fabs(d.x()) < 1e-9)
            return 0;
        if (std::fabs(d.y()) < 1e-9)
            return 2;
        return d.x() * d.y() > 0 ? 1 : 3;
    };
    const int expected[] = {0, 0, 1, 2, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(direction(chain[2 * i]), expected[i]) << i;

    // A sharp turn between pieces gets run-out and run-in points, at most 0.3 mm out.
    for (std::size_t i = 1; i < chain.size(); i += 2) {
        for (std::size_t k = 1; k + 1 < chain[i].size(); ++k) {
            const double out = std::min(QLineF(chain[i][k], chain[i].front()).length(),
                                        QLineF(chain[i][k], chain[i].back()).length());
            EXPECT_LE(out, 0.3 + 1e-12);
        }
    }
}

TEST(OrderPieces, ClosedPieceIsRestartedAtTheCheapestVertex)
{
    // Coming along +x towards a square, the travel enters it at the vertex it
    // reaches going straight on, and closes it again there.
    const KPathPiece lead {QPointF(-20, 5), QPointF(-10, 5)};
    const KPathPiece square {QPointF(10, 10), QPointF(10, 0), QPointF(0, 0), QPointF(0, 10), QPointF(10, 10)};
    QPointF position(-30, 5);
    const Pieces ordered = orderPieces({lead, square}, position);
    ASSERT_EQ(ordered.size(), 2u);
    const KPathPiece &entered = ordered[1];
    EXPECT_EQ(entered.size(), 5u);
    EXPECT_EQ(entered.front(), entered.back());
    EXPECT_EQ(position, entered.back());
    EXPECT_EQ(entered.front().x(), 0);
    // It goes on along an edge heading +x, not back against the travel.
    EXPECT_EQ(entered.front().y(), entered[1].y());
    EXPECT_GT(entered[1].x(), entered.front().x());

    // A piece nearer by its last point is taken reversed at the first pick.
    QPointF from(100, 0);
    const Pieces reversed = orderPieces({line(0, 0, 90, 0)}, from);
    EXPECT_EQ(reversed[0].front(), QPointF(90, 0));
    EXPECT_EQ(from, QPointF(0, 0));
}

} // namespace chaining_test
