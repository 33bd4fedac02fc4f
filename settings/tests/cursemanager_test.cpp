// The speed-curve store: defaults, layer switching, the curve JSON of ".zcp"
// files and the refusal of curves the editor could not work with.
#include "cursetesting.h"
#include "settingstesting.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace cursemanager_test {
namespace {

// Malformed text gives an empty object without an error, so a typo in a test's JSON shows only as
// a failed expectation.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

KCurseData curve(const KCursePoints &points, int currentIndex = 0, int showType = 1, bool abs = false)
{
    KCurseData data;
    data.points = points;
    data.currentIndex = currentIndex;
    data.showType = showType;
    data.isAbsShow = abs;
    return data;
}

using CurveStore = CurveEditorTest;

TEST_F(CurveStore, defaultLayerEncodesAsTheDocumentedObject)
{
    // Compared by address: the current curve must be the stored power curve of layer 1 itself and
    // not a copy, because the tests edit the store through these references.
    EXPECT_EQ(&store()->currentCurseData(), &store()->curseData(1, false));
    QJsonObject root;
    // An entry already in root has to survive, as encodeOne adds its two curves beside it.
    root.insert("other", 1);
    store()->encodeOne(4, root);
    const QJsonObject expected = parse(R"({"other": 1,
        "freqVelocity": {"currentIndex": 1, "fs": [0.2, 0.8], "isAbsShow": false, "showType": 2, "vs": [0.2, 0.8]},
        "powerVelocity": {"currentIndex": 1, "isAbsShow": false, "ps": [0.2, 0.8], "showType": 2, "vs": [0.2, 0.8]}})");
    EXPECT_EQ(root, expected);

    QJsonArray all;
    all.append(QStringLiteral("kept"));
    store()->encode(all);
    // encode appends one object per layer behind what the array already holds, so layer 16 stands
    // at index 17.
    ASSERT_EQ(all.size(), 1 + LAYER_COUNT);
    EXPECT_EQ(all.at(0).toString(), "kept");
    EXPECT_EQ(all.at(17).toObject(), parse(R"({
        "freqVelocity": {"currentIndex": 1, "fs": [0.2, 0.8], "isAbsShow": false, "showType": 2, "vs": [0.2, 0.8]},
        "powerVelocity": {"currentIndex": 1, "isAbsShow": false, "ps": [0.2, 0.8], "showType": 2, "vs": [0.2, 0.8]}})"));
}

// Fault: the save took "cut.lock" for its own lock file and "cut.zcp.backup"
// for a leftover of its own, and deleted the operator's files.
TEST_F(CurveStore, aSaveTouchesNoOtherFileBesideIt)
{
    // An age of one hour makes both files look abandoned, which is when a save would be tempted to
    // clear them away. The lock file stays empty and the backup gets content, so that its survival
    // can be checked by its bytes.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const char *name : {"cut.lock", "cut.zcp.backup"}) {
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (QByteArray(name) != "cut.lock")
            file.write("kept");
        file.close();
        // setFileTime needs an open file. Closing after the write first puts the bytes on disk, so
        // that a late flush cannot renew the time set here.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(store()->saveCurveFile("cut.zcp", 3));
    EXPECT_TRUE(QFile::exists("cut.lock"));
    EXPECT_EQ(readFile("cut.zcp.backup"), QByteArray("kept"));
    EXPECT_TRUE(QJsonDocument::fromJson(readFile("cut.zcp")).object().contains("powerVelocity"));
}

TEST_F(CurveStore, zcpFileRoundTripReproducesBothCurves)
{
    // The curves differ in length, selection, show type and absolute flag, so a swapped or
    // forgotten field makes the comparison fail.
    const KCurseData freq = curve({{0, 0.1}, {0.25, 0.3}, {0.5, 0.55}, {1, 1}}, 2, 0, true);
    const KCurseData power = curve({{0.1, 0.05}, {0.9, 0.95}}, 1, 2, false);
    store()->curseData(6, true) = freq;
    store()->curseData(6, false) = power;
    ASSERT_TRUE(store()->saveCurveFile("layer6.zcp", 6));
    EXPECT_TRUE(QJsonDocument::fromJson(readFile("layer6.zcp")).object().contains("freqVelocity"));

    // Loading into layer 9 shows that the file is not tied to layer 6, which wrote it.
    ASSERT_TRUE(store()->loadCurveFile("layer6.zcp", 9));
    EXPECT_EQ(store()->curseData(9, true), freq);
    EXPECT_EQ(store()->curseData(9, false), power);
    EXPECT_TRUE(notice.boxes.isEmpty());
    EXPECT_TRUE(notice.warnings.isEmpty());
}

TEST_F(CurveStore, yListLongerOrShorterThanXList)
{
    // The x list decides the number of points: the missing third fs becomes 0 and the surplus
    // fourth ps, 0.8, is dropped. A showType of 1.5 is no integer and an isAbsShow of 1 is no
    // boolean, so they read as 0 and false; an absent showType also gives 0.
    ASSERT_TRUE(store()->decodeOne(3, parse(R"({
        "freqVelocity": {"currentIndex": 2, "vs": [0.1, 0.5, 0.9], "fs": [0.2, 0.4], "showType": 1.5, "isAbsShow": 1},
        "powerVelocity": {"currentIndex": 1, "vs": [0.1, 0.5, 0.9], "ps": [0.2, 0.4, 0.6, 0.8], "isAbsShow": true}})")));
    EXPECT_EQ(store()->curseData(3, true), curve({{0.1, 0.2}, {0.5, 0.4}, {0.9, 0}}, 2, 0, false));
    EXPECT_EQ(store()->curseData(3, false), curve({{0.1, 0.2}, {0.5, 0.4}, {0.9, 0.6}}, 1, 0, true));
}

// Regression: a curve file with fewer than two points, x not increasing,
// values outside 0..1, too many points or a selection past the list used to
// replace the stored curve and then break the spline and the point model.
TEST_F(CurveStore, refusedFileCurvesKeepBothOldCurvesAndWarn)
{
    QString many = "[";
    // Makes 257 values, one over the limit. Dividing by 300 keeps them ascending and below 1 (256
    // / 300 is about 0.853), so only their number can be the reason for the refusal.
    for (int i = 0; i < 257; ++i)
        many += QString::number(i / 300.0) + (i < 256 ? "," : "]");
    const struct
    {
        const char *name;
        QString vs;
        QString fs;
        int currentIndex;
        const char *named; // in the warning
    } cases[] = {
        {"one point", "[0.5]", "[0.5]", 0, "少于2个"},
        {"x falls", "[0.2, 0.6, 0.4]", "[0.1, 0.2, 0.3]", 0, "vs[2]"},
        {"x repeats within 1e-5", "[0.2, 0.200005]", "[0.1, 0.2]", 0, "vs[1]"},
        {"y above one", "[0.2, 0.8]", "[0.1, 1.5]", 0, "fs[1]"},
        {"x below zero", "[-0.1, 0.8]", "[0.1, 0.5]", 0, "vs[0]"},
        {"x not a number", "[0.1, \"a\", 0.9]", "[0.1, 0.2, 0.3]", 0, "vs[1]"},
        {"too many points", many, many, 0, "多于256个"},
        {"selection past the list", "[0.2, 0.8]", "[0.1, 0.5]", 2, "currentIndex 2"},
        {"negative selection", "[0.2, 0.8]", "[0.1, 0.5]", -1, "currentIndex -1"},
    };
    const KCurseData old = curve({{0.3, 0.3}, {0.7, 0.6}}, 1, 1);
    for (const auto &c : cases) {
        // Both curves are set anew for each case, so one wrongly taken cannot disturb the next
        // case.
        store()->curseData(5, true) = old;
        store()->curseData(5, false) = old;
        notice.warnings.clear();
        // The power curve is valid in each case, so the frequency curve alone causes the refusal.
        // The two lists go in through one arg call, which fills %2 and %3 in a single pass.
        const QString json = QString(R"({"freqVelocity": {"currentIndex": %1, "vs": %2, "fs": %3},
                                         "powerVelocity": {"currentIndex": 0, "vs": [0, 1], "ps": [0, 1]}})")
                                 .arg(c.currentIndex)
                                 .arg(c.vs, c.fs);
        EXPECT_FALSE(store()->decodeOne(5, parse(json.toUtf8()))) << c.name;
        EXPECT_EQ(store()->curseData(5, true), old) << c.name;
        // Regression: the valid power curve was taken beside the refused one.
        EXPECT_EQ(store()->curseData(5, false), old) << c.name;
        ASSERT_EQ(notice.warnings.size(), 1) << c.name;
        EXPECT_TRUE(notice.warnings[0].contains("freqVelocity")) << c.name;
        EXPECT_TRUE(notice.warnings[0].contains(QString::fromUtf8(c.named)))
            << c.name << ": " << notice.warnings[0];
    }

    // The point model hands its edits in the same way.
    KCurseData unordered = curve({{0.5, 0.2}, {0.4, 0.3}});
    notice.warnings.clear();
    // x falls from 0.5 to 0.4, so the curve is refused with one warning, as it would be from a
    // file.
    EXPECT_FALSE(store()->setCurseData(5, false, unordered));
    EXPECT_EQ(notice.warnings.size(), 1);
}

// Regression: the empty-curve notice was a Yes/No question whose answer was ignored.
TEST_F(CurveStore, emptyCurveNoticeIsAnOkBoxPerKind)
{
    const KCurseData old = curve({{0.3, 0.3}, {0.7, 0.6}});
    store()->curseData(2, true) = old;
    store()->curseData(2, false) = old;
    // An empty object lacks both curves: each kind raises its own box, and both old curves stay.
    EXPECT_FALSE(store()->decodeOne(2, QJsonObject()));
    EXPECT_EQ(store()->curseData(2, true), old);
    EXPECT_EQ(store()->curseData(2, false), old);
    ASSERT_EQ(notice.boxes.size(), 2);
    for (const auto &box : notice.boxes) {
        EXPECT_EQ(box.first, "warning: curse is empty");
        EXPECT_EQ(box.second, "warning: curse is empty");
    }

    notice.boxes.clear();
    // Only the power curve is emptied, so encoding raises one box. The object still gets both
    // power lists, as empty arrays.
    store()->curseData(2, false).points.clear();
    QJsonObject root;
    store()->encodeOne(2, root);
    EXPECT_EQ(notice.boxes.size(), 1);
    EXPECT_EQ(root["powerVelocity"].toObject()["ps"].toArray(), QJsonArray());
    EXPECT_EQ(root["powerVelocity"].toObject()["vs"].toArray(), QJsonArray());
}

TEST_F(CurveStore, unreadableFileLeavesTheStoreAlone)
{
    // The text breaks off inside the object, so the file can be read but not parsed; the missing
    // file below fails earlier, at opening.
    writeFile("broken.zcp", "{\"freqVelocity\": ");
    const KCurseData before = store()->curseData(4, true);
    EXPECT_FALSE(store()->loadCurveFile("broken.zcp", 4));
    EXPECT_FALSE(store()->loadCurveFile("missing.zcp", 4));
    EXPECT_EQ(store()->curseData(4, true), before);
    EXPECT_EQ(notice.warnings.size(), 2);
    // A failed load must not rewrite the file, which may still be repaired by hand.
    EXPECT_EQ(readFile("broken.zcp"), QByteArray("{\"freqVelocity\": "));
}

TEST_F(CurveStore, decodeOfAllLayersTouchesOnlyTheElementsGiven)
{
    QJsonArray layers;
    for (int i = 0; i < 3; ++i)
        layers.append(parse(R"({"freqVelocity": {"vs": [0.1, 0.3], "fs": [0.5, 0.6]},
                                "powerVelocity": {"vs": [0.1, 0.3], "ps": [0.5, 0.6]}})"));
    store()->decode(layers);
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        // The given curves start at x 0.1 and the default ones at 0.2, so the first x tells which
        // layers were decoded: here 0, 1 and 2.
        const bool changed = store()->curseData(layer, true).points.first().x() == 0.1;
        EXPECT_EQ(changed, layer < 3) << layer;
    }

    // Elements beyond the seventeen layers go nowhere.
    QJsonArray tooMany;
    for (int i = 0; i < 20; ++i)
        tooMany.append(layers.at(0));
    store()->decode(tooMany);
    // Of the 20 elements, 0 to 16 fill the layers and the last three are ignored; layer 16 shows
    // that the filling went up to the end.
    EXPECT_EQ(store()->curseData(16, false).points[0].x(), 0.1);
}

TEST_F(CurveStore, layerAndKindSwitchTheModelAndStoreItsEdits)
{
    model()->actSetAt(1, 0.9, 0.7); // layer 1, power
    // The store follows the layer selected in the process parameters, and the model then shows
    // that layer's curve. The edit made before must be found in layer 1, while layer 5 still has
    // its default points.
    KProcessParameter::ins()->set_layerCurrentIndex(5);
    EXPECT_EQ(store()->layerIndex(), 5);
    EXPECT_EQ(store()->curseData(1, false).points[1], QPointF(0.9, 0.7));
    EXPECT_EQ(model()->curseModel(), KCursePoints({{0.2, 0.2}, {0.8, 0.8}}));

    // Layer 0 never becomes the edited layer this way.
    KProcessParameter::ins()->set_layerCurrentIndex(0);
    EXPECT_EQ(store()->layerIndex(), 5);

    // Regression: a layer outside 0..16 written from QML used to index past the lists.
    for (const int bad : {-1, 17, 1000}) {
        store()->set_layerIndex(bad);
        EXPECT_EQ(store()->layerIndex(), 5) << bad;
    }
    // Reading calls meet the same range rule: layer 17 gives an empty polygon, and encoding layer
    // -1 adds nothing to root.
    EXPECT_TRUE(store()->curvePolygon(100, 17, true).isEmpty());
    QJsonObject root;
    store()->encodeOne(-1, root);
    EXPECT_TRUE(root.isEmpty());

    // Written straight into the store, past the model, which still shows the power curve.
    // Switching to frequency on the next line makes the model take over these three points and
    // their selection.
    store()->curseData(5, true) = curve({{0.1, 0.1}, {0.4, 0.2}, {0.9, 0.9}}, 2);
    store()->set_freqOrPower(true);
    EXPECT_EQ(model()->currentCount(), 3);
    EXPECT_EQ(model()->currentIndex(), 2);
    // The parameter object is shared and outlives this test, so the selection goes back to layer
    // 1, where the other tests start.
    KProcessParameter::ins()->set_layerCurrentIndex(1);
}

TEST_F(CurveStore, copyToOtherTakesThePointsOnly)
{
    // With frequency selected, the frequency curve is the source of the copy and the power curve
    // its target.
    store()->set_freqOrPower(true);
    store()->curseData(1, true) = curve({{0.1, 0.1}, {0.4, 0.2}, {0.9, 0.9}}, 2, 0);
    store()->curseData(1, false) = curve({{0.2, 0.2}, {0.8, 0.8}}, 1, 1);
    store()->copyToOther();
    // The target takes the three points but keeps its own selection 1 and show type 1, not the
    // source's 2 and 0.
    EXPECT_EQ(store()->curseData(1, false), curve({{0.1, 0.1}, {0.4, 0.2}, {0.9, 0.9}}, 1, 1));
    EXPECT_EQ(store()->curseData(1, true).showType, 0);
}

} // namespace
} // namespace cursemanager_test
