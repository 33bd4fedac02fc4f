// The layer processing order: rows, moves, sort types and entity counts.
#include "settings/klayersortmodel.h"

#include "document/kcircleentity.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "testsupport/logcapture.h"

#if __has_include("document/kdocument.h")
#include "document/kdocument.h"
#define PRANIX_HAS_DOCUMENT 1
#endif

#include <gtest/gtest.h>

namespace layersortmodel_test {

namespace {

// Layer, sort type and count of each row.
struct Row
{
    int layer;
    int sortType;
    int count;
    bool operator==(const Row &o) const
    {
        return layer == o.layer && sortType == o.sortType && count == o.count;
    }
};

std::ostream &operator<<(std::ostream &out, const Row &row)
{
    return out << "layer " << row.layer << " sort " << row.sortType << " count " << row.count;
}

Row rowOf(const KLayerSortModel &model, int row)
{
    const QModelIndex index = model.index(row);
    return Row {model.data(index, KLayerSortModel::LayerIndexRole).toInt(),
                model.data(index, KLayerSortModel::SortTypeRole).toInt(),
                model.data(index, KLayerSortModel::EntityCountRole).toInt()};
}

// What the model announced: rows of each dataChanged, and counts of the other signals.
struct Announced
{
    explicit Announced(KLayerSortModel &model)
    {
        QObject::connect(&model, &KLayerSortModel::dataChanged, &context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             rows.append({from.row(), to.row()});
                         });
        QObject::connect(&model, &KLayerSortModel::currentIndexChanged, &context, [this] { ++current; });
        QObject::connect(&model, &KLayerSortModel::sortTypesChanged, &context, [this] { ++types; });
        QObject::connect(&model, &KLayerSortModel::modelReset, &context, [this] { ++resets; });
    }
    QObject context;
    QList<std::pair<int, int>> rows;
    int current = 0;
    int types = 0;
    int resets = 0;
};

KEntityPtr lineOn(int layer, double y)
{
    KEntityPtr line(new KEntityLine(0, y, 10, y));
    line->setLayer(unsigned(layer));
    return line;
}

// A group of three lines on layer 2 and a circle on layer 0.
KEntityList groupAndCircle()
{
    KEntityPtr group(new KEntityGroup({lineOn(2, 0), lineOn(2, 1), lineOn(2, 2)}));
    group->setLayer(2);
    KEntityPtr circle(new KEntityCircle(50, 50, 5, 0, false));
    circle->setLayer(0);
    return {group, circle};
}

} // namespace

TEST(LayerSortModel, startsWithLayerIAtStepIAndTheRolesOfTheDialog)
{
    KLayerSortModel model;
    ASSERT_EQ(model.rowCount(), 17);
    for (int row = 0; row < 17; ++row)
        EXPECT_EQ(rowOf(model, row), (Row {row, 0, 0})) << row;
    EXPECT_EQ(model.currentIndex(), 1);
    EXPECT_EQ(model.sortTypes(), settingsstore::filled(17, 0));
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(roles.value(257), "entityCount");
    EXPECT_EQ(roles.value(258), "layerIndex");
    EXPECT_EQ(roles.value(259), "sortType");
    EXPECT_FALSE(model.data(model.index(17), 258).isValid());
    EXPECT_FALSE(model.data(model.index(3), Qt::DisplayRole).isValid());
}

// Moves exchange layers and counts; each row keeps its sort type; row 0 never moves.
TEST(LayerSortModel, movesAtBothEndsAndInsideKeepSortTypesWithTheirRows)
{
    struct Case
    {
        const char *what;
        int current;
        bool up;
        int changedFrom; // first row exchanged, -1 when nothing moves
        int currentAfter;
    };
    const Case cases[] = {
        {"row 1 up: row 0 stays layer 0", 1, true, -1, 1},
        {"row 16 down: nothing below", 16, false, -1, 16},
        {"row 0 down: row 0 stays layer 0", 0, false, -1, 0},
        {"row 2 up", 2, true, 1, 1},
        {"row 15 down", 15, false, 15, 16},
        {"row 16 up", 16, true, 15, 15},
        {"row 5 up", 5, true, 4, 4},
        {"row 17 up: no such row", 17, true, -1, 17},
    };
    for (const Case &c : cases) {
        KLayerSortModel model;
        model.countEntities({lineOn(4, 0), lineOn(5, 0), lineOn(5, 1), lineOn(1, 0), lineOn(2, 0),
                             lineOn(15, 0), lineOn(16, 0), lineOn(16, 1)});
        model.setSortType(c.current - 1 >= 1 ? c.current - 1 : 1, 3);
        model.setSortType(c.current >= 1 && c.current <= 16 ? c.current : 2, 7);
        model.setSortType(c.current + 1 <= 16 ? c.current + 1 : 16, 8);
        model.set_currentIndex(c.current);
        QList<Row> before;
        for (int row = 0; row < 17; ++row)
            before << rowOf(model, row);
        Announced announced(model);
        c.up ? model.toUp() : model.toDown();

        QList<Row> expected = before;
        if (c.changedFrom >= 0) {
            Row &a = expected[c.changedFrom];
            Row &b = expected[c.changedFrom + 1];
            std::swap(a.layer, b.layer);
            std::swap(a.count, b.count);
            EXPECT_EQ(announced.rows, (QList<std::pair<int, int>> {{c.changedFrom, c.changedFrom + 1}}))
                << c.what;
            EXPECT_EQ(announced.current, 1) << c.what;
        } else {
            EXPECT_EQ(announced.rows.size() + announced.current, 0) << c.what;
        }
        for (int row = 0; row < 17; ++row)
            EXPECT_EQ(rowOf(model, row), expected.at(row)) << c.what << ", row " << row;
        EXPECT_EQ(model.currentIndex(), c.currentAfter) << c.what;
        for (int row = 0; row < 17; ++row)
            EXPECT_EQ(model.sortTypes().at(row), expected.at(row).sortType) << c.what << ", row " << row;
    }
}

TEST(LayerSortModel, sortTypeOnlyForMovableRowsAndKnownCodes)
{
    KLayerSortModel model;
    Announced announced(model);
    LogCapture logged;
    model.setSortType(0, 3);
    model.setSortType(17, 3);
    model.setSortType(-1, 3);
    model.setSortType(4, 10);
    model.setSortType(4, -1);
    EXPECT_EQ(announced.types + announced.rows.size(), 0);
    EXPECT_EQ(model.sortTypes(), settingsstore::filled(17, 0));
    EXPECT_TRUE(logged.contains("排序方式 10 不存在"));

    model.setSortType(16, 9);
    EXPECT_EQ(announced.types, 1);
    EXPECT_EQ(announced.rows, (QList<std::pair<int, int>> {{16, 16}}));
    EXPECT_EQ(rowOf(model, 16).sortType, 9);
    EXPECT_EQ(model.getCurrentSortType(16), 9);
    model.setSortType(16, 9);
    EXPECT_EQ(announced.types + announced.rows.size(), 2) << "the same type again changes nothing";
}

TEST(LayerSortModel, sortTypeOfARowOutsideTheListIsZeroAndLogged)
{
    KLayerSortModel model;
    model.setSortType(1, 5);
    for (const int index : {17, -1}) {
        LogCapture logged;
        EXPECT_EQ(model.getCurrentSortType(index), 0) << index;
        EXPECT_EQ(logged.count("图层排序索引出错，请检查"), 1) << index;
    }
    EXPECT_EQ(model.getCurrentSortType(1), 5);
    EXPECT_EQ(model.getCurrentSortType(0), 0);
}

TEST(LayerSortModel, sortTypesWriteOfAnotherLengthIsRefused)
{
    KLayerSortModel model;
    Announced announced(model);
    model.set_sortTypes({1, 2, 3});
    EXPECT_EQ(model.sortTypes().size(), 17);
    QList<int> all = model.sortTypes();
    all[3] = 4;
    model.set_sortTypes(all);
    model.set_sortTypes(all);
    EXPECT_EQ(announced.types, 1);
}

TEST(LayerSortModel, countsPrimitivesPerLayerAndFollowsMovedLayers)
{
    KLayerSortModel model;
    KEntityList entities = groupAndCircle();
    // A flags word whose layer bits name no layer: not counted, and no counter past the end.
    KEntityPtr stray = lineOn(3, 9);
    stray->setFlags((stray->flags() & ~quint32(KEntity::LayerMask)) | 40u);
    entities << stray;

    Announced announced(model);
    model.countEntities(entities);
    EXPECT_EQ(announced.resets, 1);
    for (int row = 0; row < 17; ++row)
        EXPECT_EQ(rowOf(model, row).count, row == 2 ? 3 : row == 0 ? 1 : 0) << row;

    model.set_currentIndex(2);
    model.toUp();
    EXPECT_EQ(rowOf(model, 1), (Row {2, 0, 3}));
    model.countEntities(entities);
    EXPECT_EQ(rowOf(model, 1), (Row {2, 0, 3})) << "a recount goes by the row's layer";
    EXPECT_EQ(rowOf(model, 2), (Row {1, 0, 0}));

    model.countEntities({});
    for (int row = 0; row < 17; ++row)
        EXPECT_EQ(rowOf(model, row).count, 0);
}

#ifdef PRANIX_HAS_DOCUMENT
TEST(LayerSortModel, updateCountsTheDocumentsEntities)
{
    KDocument *document = KDocument::ins();
    document->clear();
    for (const KEntityPtr &entity : groupAndCircle())
        document->addEntity(entity);
    KLayerSortModel model;
    model.updateEntitysCount();
    EXPECT_EQ(rowOf(model, 2).count, 3);
    EXPECT_EQ(rowOf(model, 0).count, 1);
    document->clear();
    model.updateEntitysCount();
    EXPECT_EQ(rowOf(model, 2).count, 0);
}
#endif

} // namespace layersortmodel_test

#undef PRANIX_HAS_DOCUMENT
