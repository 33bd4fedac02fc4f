// The user settings: defaults, the write rule, the "userSetting" object.
#include "logcapture.h"
#include "parametertesting.h"
#include "settings/kusersetting.h"
#include "settingstesting.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointF>

#include <atomic>
#include <limits>
#include <thread>

namespace usersetting_test {

namespace {

// Text that doesn't parse, or whose top level isn't an object, gives an empty object and no error,
// so a typo in a test's JSON looks like a file without keys.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The expected value of an untouched list property; the tests use 11 and 17 as the real lengths
// and 5 as a wrong one.
QList<double> zeros(int count)
{
    return QList<double>(settingsstore::filled<double>(count, 0.0));
}

// The stored keys by their JSON form, as the settings file carries them.
const QStringList wholeKeys {"rectFlyCutStartType",
                             "circleFlyCutSortType",
                             "dockedType",
                             "csType",
                             "tagType",
                             "retType",
                             "leadInType",
                             "leadOutType",
                             "startPointType",
                             "microJointCount",
                             "compensateType",
                             "manualFindEdgeType",
                             "laserDeviceType",
                             "connectType",
                             "laserGateType",
                             "repeateCutCount",
                             "repeateCutMode",
                             "planCount",
                             "cuttedCont",
                             "circleFace_Type"};
// JSON has a single number type, so these 86 keys get the same isDouble check as the 20 whole
// ones; the difference between the two groups shows in how values are read back, not in how they
// are written.
const QStringList numberKeys {"rectFlyCutDisTol",
                              "rectFlyCutCornerJoinTol",
                              "circleFlyCutMaxSpacing",
                              "circleFlyCutFuzzyRecogTol",
                              "circleFlyCutUseQuickInterpSpeed",
                              "jumpSpeed",
                              "jumpAcc",
                              "checkEdgSpeed",
                              "checkEdgLineAccelerate",
                              "checkEdgArcAccelerate",
                              "jogSpeedX",
                              "jogSpeedY",
                              "jogSpeedZ",
                              "defaultAirPre",
                              "leadInAngle",
                              "leadInLength",
                              "leadInRadius",
                              "leadOutAngle",
                              "leadOutLength",
                              "leadOutRadius",
                              "startPointRatio",
                              "releaseOrReverseAngle",
                              "autoReleaseOrReverseMinAngle",
                              "autoReleaseOrReverseMaxAngle",
                              "ringCutLength",
                              "ringCutMaxAngle",
                              "microJointInterval",
                              "microJointLength",
                              "compensateExpand",
                              "compensateReduce",
                              "tinyTol",
                              "joinTol",
                              "overlapTol",
                              "splineToPolylineTol",
                              "fastValue",
                              "placeWidth",
                              "placeHeight",
                              "findEdgeMarginLeft",
                              "findEdgeMarginBottom",
                              "findEdgeSpeed",
                              "findEdgeLowSpeed",
                              "findEdgeFollowHeight",
                              "findEdgeMarginCorrectX",
                              "findEdgeMarginCorrectY",
                              "findEdgeLongsideRatio",
                              "findEdgeShortsideRatio",
                              "repeateCutInterval",
                              "frogNoJumpLength",
                              "frontBackStepLength",
                              "frontBackSpeed",
                              "runBorderSpeed",
                              "overCutValue",
                              "manaulMicroJointLength",
                              "microJointAvoidAngle",
                              "microJointAvoidLength",
                              "cubeRadius",
                              "goZeroBackX",
                              "goZeroBackY",
                              "goZeroBackZ",
                              "cubeSectionAngle",
                              "cubeSectionRadius",
                              "cubeCrossAngle",
                              "cubeCrossRadius1",
                              "cubeCrossRadius2",
                              "cubeCrossOffset",
                              "plat1OffsetX",
                              "plat1OffsetY",
                              "plat2OffsetX",
                              "plat2OffsetY",
                              "circleFace_StartX",
                              "circleFace_StartY",
                              "circleFace_StartX2",
                              "circleFace_StartY2",
                              "circleFace_Width",
                              "circleFace_Height",
                              "circleFace_Angle",
                              "circleFace_StartZ",
                              "circleFace_Radius",
                              "circleFace_ChordWidth",
                              "circleFace_ChordHeight",
                              "circleRectWidth",
                              "circleRectHeight",
                              "circleRectWidth2",
                              "circleRectHeight2",
                              "circleMoveSafeSpeed",
                              "circleMoveFocusSpeed"};
// Stored as true or false, including names that sound like a choice among several, such as
// cubeHalfType and circleFace_ComputeType. Writing one as 0 or 1 would fail the isBool check.
const QStringList boolKeys {"circleFlyCutIsSort",
                            "circleFlyCutIsFuzzyRecog",
                            "circleFlyCutIsDoSafe",
                            "circleFlyCutIsDoCompoment",
                            "circleFlyCutIsSaveMircoJoint",
                            "circleFlyCutIsUseQuickInterp",
                            "onlyCutSelected",
                            "sortByLayer",
                            "sortNoReverse",
                            "autoLocate",
                            "leadInNoLaser",
                            "leadOutNoLaser",
                            "leadwireChangePos",
                            "leadwireChangeSize",
                            "startNotAutoReleaseOrReverse",
                            "ringCutNoLaser",
                            "microJointByCountOrInterval",
                            "expandOrReduce",
                            "useRightAngle",
                            "autoDropTiny",
                            "autoJoin",
                            "autoDropOverlap",
                            "autoSplineToPolyline",
                            "autoOptimEntitySort",
                            "usePolylineSmooth",
                            "useHeightController",
                            "isClearRepeateCounter",
                            "isPressOKToRepeatCut",
                            "cutAfterAutoReturned",
                            "softwareLimitation",
                            "isMicroJointAvoid",
                            "autoChangeMicroJointStartPoint",
                            "selectEntityDashShow",
                            "pressOutEntityUnChecked",
                            "isCutCube",
                            "cubeHalfType",
                            "qmlWarning",
                            "enableGlobleFocus",
                            "arrayAutoRemoveOthers",
                            "arrayAutoGroup",
                            "scaleApplyToSimilar",
                            "scaleKeepRatio",
                            "crackWithAir",
                            "intervalcrackWithAir",
                            "useMicroStep",
                            "pointsToLinesLR",
                            "autoPointsToLines",
                            "saveZeroFollowDraw",
                            "visionFocusFollowDraw",
                            "circleFace_Enable",
                            "circleFace_ComputeType",
                            "useWidth",
                            "useHeight",
                            "isSphereFollow"};
// Maps each key stored as a JSON array to the length it must have. currentRelativeZero is a point,
// written as its two coordinates; the other five are lists of fixed length.
const QMap<QString, int> arrayKeys {{"currentRelativeZero", 2}, {"relativeZerosX", 11},
                                    {"relativeZerosY", 11},     {"tagPointX", 11},
                                    {"tagPointY", 11},          {"laserOpenDelay", 17}};

// A value unlike the default, distinct per property, that survives the file.
QVariant distinctValue(const QVariant &current, int seed)
{
    // A list of doubles has no built-in QMetaType constant to use as a case label, so it is tested
    // by its type id ahead of the switch.
    if (current.userType() == qMetaTypeId<QList<double>>()) {
        // Starts from the current list to keep its length, because the setters refuse a list of
        // another length. Seed 3 gives 3.5, 4.5, 5.5 and so on, so elements read back in the wrong
        // order would show.
        QList<double> list = current.value<QList<double>>();
        for (int i = 0; i < list.size(); ++i)
            list[i] = seed + 0.5 + i;
        return QVariant::fromValue(list);
    }
    switch (current.userType()) {
    case QMetaType::Double:
        // Quarters are exact in binary, so the value is the same after being printed and parsed:
        // seed 4 gives 4.25.
        return seed + 0.25;
    case QMetaType::Int:
        // The offset of 100 keeps clear of small whole defaults such as 1, 4 and 10.
        return 100 + seed;
    case QMetaType::Bool:
        // A bool has just two values, so this one differs from the default but can't be distinct
        // per property.
        return !current.toBool();
    case QMetaType::QString:
        return QStringLiteral("COM%1").arg(seed);
    case QMetaType::QPointF:
        // The coordinates differ in size and sign, so swapping x and y would show: seed 2 gives
        // (2.125, -2.75).
        return QPointF(seed + 0.125, -seed - 0.75);
    case QMetaType::QStringList:
        // The second name isn't ASCII, so the text must keep its encoding on the way through the
        // file.
        return QStringList {QStringLiteral("a%1.zkc").arg(seed), QStringLiteral("图纸.dxf")};
    default:
        // ADD_FAILURE marks the test as failed without returning, which works in a function that
        // returns a value, where FAIL and the ASSERT macros don't compile. A property of a new
        // type ends up here until it gets a case.
        ADD_FAILURE() << "no distinct value for " << current.typeName();
        return current;
    }
}

} // namespace

// Pins the number of properties, their order at three places, the names of their notify signals
// and a sample of defaults. Adding, removing or moving a property means updating the count and the
// positions here.
TEST(UserSettingDefaults, fullTableOfTwoHundredWithTheirDefaults)
{
    KUserSetting fresh;
    const std::vector<QMetaProperty> properties = ownProperties(&fresh);
    // Stops the test on a wrong count, since the fixed positions up to 199 below would otherwise
    // read past the end of the vector.
    ASSERT_EQ(properties.size(), 200u);
    // Signal i notifies property i.
    EXPECT_STREQ(properties[0].name(), "rectFlyCutStartType");
    // A property inserted or removed ahead of this one shifts it, so the two positions here and
    // below tell roughly where the table changed.
    EXPECT_STREQ(properties[68].name(), "recentFile");
    EXPECT_STREQ(properties[199].name(), "circleMoveFocusSpeed");
    // A property declared without a notify signal yields an invalid method with an empty name, so
    // it fails here too.
    for (const QMetaProperty &property : properties)
        EXPECT_EQ(property.notifySignal().name(), QByteArray(property.name()) + "Changed");

    // Most of the defaults sampled here aren't zero, so they can't come from plain zero
    // initialisation. Later tests lean on several of them, for example on csType being 1 and
    // sortByLayer being true.
    EXPECT_EQ(fresh.csType(), 1);
    EXPECT_EQ(fresh.dockedType(), 1);
    EXPECT_EQ(fresh.circleFlyCutSortType(), 10);
    EXPECT_EQ(fresh.microJointCount(), 4);
    EXPECT_EQ(fresh.manualFindEdgeType(), 1);
    EXPECT_EQ(fresh.tagType(), 0);
    EXPECT_DOUBLE_EQ(fresh.releaseOrReverseTol(), 0.05);
    EXPECT_DOUBLE_EQ(fresh.circleFace_ChordWidth(), 300.0);
    EXPECT_DOUBLE_EQ(fresh.checkEdgLineAccelerate(), 3000.0);
    EXPECT_DOUBLE_EQ(fresh.testLenth(), 2.0);
    EXPECT_TRUE(fresh.sortByLayer());
    EXPECT_TRUE(fresh.useMicroStep());
    EXPECT_FALSE(fresh.circleFlyCutIsSort());
    EXPECT_EQ(fresh.findEdgeAxisX_pt1(), QPointF(400, 400));
    EXPECT_EQ(fresh.findEdgeAxisX_pt2(), QPointF(900, 300));
    EXPECT_EQ(fresh.findEdgeAxisY_pt1(), QPointF(400, 1300));
    EXPECT_EQ(fresh.currentRelativeZero(), QPointF(0, 0));
    EXPECT_EQ(fresh.laserDeviceConnectInfo(), QStringLiteral("COM0"));
    // The lengths matter as much as the zeros: a list setter keeps the length it has, so a list
    // that started out short would stay short.
    EXPECT_EQ(fresh.relativeZerosX(), zeros(11));
    EXPECT_EQ(fresh.tagPointY(), zeros(11));
    EXPECT_EQ(fresh.laserOpenDelay(), zeros(17));
    EXPECT_TRUE(fresh.recentFile().isEmpty());
}

// Checks the written object both ways: each listed key is there in its form, and the total leaves
// no room for a key that isn't listed.
TEST(UserSettingJson, writesExactlyTheStoredKeysInTheirForms)
{
    KUserSetting fresh;
    const QJsonObject object = fresh.toJson();
    EXPECT_EQ(object.size(), 167);
    // 20 whole, 86 number and 54 bool keys, 1 text and 6 arrays make 167. The lone 1 is
    // laserDeviceConnectInfo, checked by itself below. A new stored key must go into its list and
    // into both totals, and must not be listed twice.
    EXPECT_EQ(wholeKeys.size() + numberKeys.size() + boolKeys.size() + 1 + arrayKeys.size(), 167);
    // A missing key gives an undefined value, which isn't a double, so this catches absent keys as
    // well as wrong forms.
    for (const QString &key : wholeKeys)
        EXPECT_TRUE(object.value(key).isDouble()) << qPrintable(key);
    for (const QString &key : numberKeys)
        EXPECT_TRUE(object.value(key).isDouble()) << qPrintable(key);
    for (const QString &key : boolKeys)
        EXPECT_TRUE(object.value(key).isBool()) << qPrintable(key);
    EXPECT_EQ(object.value("laserDeviceConnectInfo"), QJsonValue("COM0"));
    // toArray gives an empty array for anything that isn't one, so a wrong form shows as size 0.
    for (auto it = arrayKeys.cbegin(); it != arrayKeys.cend(); ++it)
        EXPECT_EQ(object.value(it.key()).toArray().size(), it.value()) << qPrintable(it.key());
    EXPECT_EQ(object.value("csType"), QJsonValue(1));
    EXPECT_EQ(object.value("circleFlyCutSortType"), QJsonValue(10));
    EXPECT_EQ(object.value("currentRelativeZero"), QJsonValue(QJsonArray {0.0, 0.0}));
    // The recent-file list is empty in a fresh object. The round trip below fills it and expects
    // it back, so this absence holds for the empty list.
    EXPECT_FALSE(object.contains("recentFile"));
    EXPECT_FALSE(object.contains("testLenth"));
}

// Every stored value comes back through the file; run-time values do not travel.
TEST(UserSettingJson, roundTripRestoresEveryStoredValue)
{
    KUserSetting source;
    // Taken before any write and used below as the set of stored names: a property whose name is a
    // key here has to come back.
    const QJsonObject pristine = source.toJson();
    // Starting at 1 keeps the text value off its default: seed 0 would give COM0.
    int seed = 1;
    QMap<QString, QVariant> written;
    for (const QMetaProperty &property : ownProperties(&source)) {
        // tagType must stay an index of the tag points to be read back.
        const QVariant value = QByteArray(property.name()) == "tagType"
            ? QVariant(7)
            : distinctValue(property.read(&source), seed++);
        // write returns false for a property without a setter or a value that can't be converted;
        // going on would then compare against a value that was never stored.
        ASSERT_TRUE(property.write(&source, value)) << property.name();
        written.insert(QString::fromLatin1(property.name()), value);
    }
    // Goes through the text form and not just the object, so number printing and text encoding are
    // part of the trip.
    const QJsonObject object = QJsonDocument::fromJson(QJsonDocument(source.toJson()).toJson()).object();

    // A fresh object holds defaults, so a written value found in it must have come through
    // fromJson.
    KUserSetting target;
    target.fromJson(object);
    for (const QMetaProperty &property : ownProperties(&target)) {
        const QString name = QString::fromLatin1(property.name());
        // recentFile is named apart because the pristine object was made with an empty list and
        // lacks it. A property that is neither must still differ from what was written to the
        // source.
        if (pristine.contains(name) || name == QLatin1String("recentFile"))
            EXPECT_TRUE(sameValue(property.read(&target), written.value(name))) << qPrintable(name);
        else
            EXPECT_FALSE(sameValue(property.read(&target), written.value(name)))
                << qPrintable(name) << " is not stored";
    }
}

// Reading back what was just written changes nothing: only the per-element
// list signals fire (11 x 4 + 17), whatever the recent-file list holds.
TEST(UserSettingJson, readingBackOwnObjectSignalsOnlyListElements)
{
    // Runs once with names in the list and once with it empty; the signal count has to be the
    // same.
    for (const QStringList &recent : {QStringList {"a.zkc", "b.dxf"}, QStringList()}) {
        KUserSetting setting;
        // Set before the log is attached, so this change isn't among the signals counted below.
        setting.set_recentFile(recent);
        const QJsonObject object = setting.toJson();
        SignalLog log(&setting);
        setting.fromJson(object);
        // Four lists of 11 and one of 17 make 44 + 17 = 61. List elements signal even when the
        // value is the same, while the other setters stay silent on an equal value, so one more
        // signal means some value changed on its way through JSON.
        EXPECT_EQ(log.total(), 61) << qPrintable(log.fired().join(' '));
        EXPECT_EQ(log.count("tagPointX"), 11);
        EXPECT_EQ(log.count("laserOpenDelay"), 17);
        EXPECT_EQ(setting.recentFile(), recent);
    }
}

// Feeds wrong types, fractions and short arrays to fromJson. Most keys here have a non-zero value
// beforehand, so a result of 0 or false shows that the bad value was converted and the old one not
// kept.
TEST(UserSettingJson, convertsEachFormAsTheFileHoldsIt)
{
    KUserSetting setting;
    // Nines mark the elements that the short array below must leave alone.
    setting.set_tagPointX(QList<double> {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    SignalLog log(&setting);
    setting.fromJson(parse(R"({"manualFindEdgeType": 2.7, "circleFlyCutSortType": 2.7, "microJointCount": "4",
        "leadwireChangePos": false, "sortByLayer": "yes", "jumpSpeed": "fast",
        "currentRelativeZero": [5], "tagPointX": [1, 2, 3], "laserOpenDelay": 7,
        "laserDeviceConnectInfo": "COM3"})"));
    // The same 2.7 reads differently by key: this one drops the fraction and gives 2, while
    // circleFlyCutSortType takes whole numbers and falls to 0 from its default of 10.
    EXPECT_EQ(setting.manualFindEdgeType(), 2);
    EXPECT_EQ(setting.circleFlyCutSortType(), 0);
    // Text holding digits isn't parsed as a number: "4" gives 0, although the default is 4.
    EXPECT_EQ(setting.microJointCount(), 0);
    EXPECT_FALSE(setting.leadwireChangePos());
    EXPECT_FALSE(setting.sortByLayer());
    EXPECT_EQ(setting.jumpSpeed(), 0.0);
    // One element sets x, and the missing y reads as 0.
    EXPECT_EQ(setting.currentRelativeZero(), QPointF(5, 0));
    // A short array overwrites the elements it has, here the first three, each with its own
    // signal, and leaves the other eight.
    EXPECT_EQ(setting.tagPointX(), (QList<double> {1, 2, 3, 9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(log.count("tagPointX"), 3);
    // A bare number in place of the array writes no element, so the list keeps its zeros and
    // nothing signals.
    EXPECT_EQ(setting.laserOpenDelay(), zeros(17));
    EXPECT_EQ(log.count("laserOpenDelay"), 0);
    // A bound field must see the stored port: the text notifies like any other.
    EXPECT_EQ(setting.laserDeviceConnectInfo(), QStringLiteral("COM3"));
    EXPECT_EQ(log.count("laserDeviceConnectInfo"), 1);

    setting.fromJson(parse(R"({"currentRelativeZero": 7, "leadwireChangePos": true})"));
    // Unlike a list, a point given in a wrong form doesn't keep its old value: it goes from (5, 0)
    // back to (0, 0).
    EXPECT_EQ(setting.currentRelativeZero(), QPointF(0, 0));
    EXPECT_TRUE(setting.leadwireChangePos());
}

// tagType indexes the eleven tag points: a value outside them is refused.
TEST(UserSettingJson, tagTypeOutsideTheTagPointsKeepsTheOldValue)
{
    struct Case
    {
        const char *json;
        // The value after reading: 4 means the old one was kept, anything else that the new one
        // was taken.
        int expected;
        bool warned;
    };
    // 10 and 0 are the ends of the valid range, 11 and -1 the first values outside it, and 1e12 is
    // too large for an int. Text and fractions turn into 0 before the range is looked at, so they
    // replace the 4 without a warning.
    const Case cases[] = {
        {R"({"tagType": 10})", 10, false}, {R"({"tagType": 0})", 0, false},
        {R"({"tagType": 11})", 4, true},   {R"({"tagType": -1})", 4, true},
        {R"({"tagType": 1e12})", 4, true}, {R"({"tagType": "3"})", 0, false},
        {R"({"tagType": 2.5})", 0, false}, // not whole: reads as 0, like any wrong type
    };
    for (const Case &c : cases) {
        KUserSetting setting;
        // 4 is neither the default nor a value in the cases, so a refused write can be told from a
        // reset to 0.
        setting.set_tagType(4);
        LogCapture capture;
        setting.fromJson(parse(c.json));
        EXPECT_EQ(setting.tagType(), c.expected) << c.json;
        EXPECT_EQ(capture.contains("tagType"), c.warned) << c.json;
    }
}

// Each setter compares before it stores: an equal value is silent, a different one signals once,
// and a list of the wrong length is ignored.
TEST(UserSettingWriteRule, storesAndNotifiesOnlyRealChanges)
{
    KUserSetting setting;
    SignalLog log(&setting);
    // These five writes repeat the defaults, one each for a double, an int, a bool, a text and a
    // list, so none may signal.
    setting.set_jumpSpeed(500.0);
    setting.set_csType(1);
    setting.set_sortByLayer(true);
    setting.set_laserDeviceConnectInfo(QStringLiteral("COM0"));
    setting.set_relativeZerosX(zeros(11));
    EXPECT_EQ(log.total(), 0) << qPrintable(log.fired().join(' '));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    setting.set_jumpSpeed(nan);
    // NaN is unequal to itself, so writing it again still counts as a change and signals a second
    // time.
    setting.set_jumpSpeed(nan);
    EXPECT_EQ(log.count("jumpSpeed"), 2);

    QList<double> one = zeros(11);
    // Changes just the last element, so a comparison that stops early would miss it.
    one[10] = 3.5;
    setting.set_relativeZerosX(one);
    setting.set_relativeZerosX(one);
    EXPECT_EQ(log.count("relativeZerosX"), 1);
    setting.set_relativeZerosX(zeros(5)); // readers index by csType: the length stays
    EXPECT_EQ(setting.relativeZerosX(), one);

    setting.set_recentFile({"a.zkc"});
    // Names that differ only in case are different entries, so this counts as a second change.
    setting.set_recentFile({"A.zkc"});
    EXPECT_EQ(log.count("recentFile"), 2);
}

// Fault: the job thread's load-and-store of the finished runs could write
// back a count the panel had just cleared.
TEST(UserSettingWriteRule, runsCountedFromTheJobThreadNeverUndoAReset)
{
    KUserSetting setting;
    // Large enough that the job is normally still counting when the clear below arrives at about
    // the halfway mark.
    constexpr int adds = 200000;
    std::atomic<bool> go {false};
    std::thread job([&] {
        // Holds the job back until the main thread is ready to watch the count.
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < adds; ++i)
            setting.add_cuttedCont(1);
    });
    go = true;
    // Ends for certain, because until the clear only the job changes the count and it passes the
    // halfway mark on its way to the full number.
    while (setting.cuttedCont() < adds / 2)
        std::this_thread::yield();
    // Read before the clear, so the count wiped out is at least this much, however far the job
    // gets in between.
    const int clearedAtLeast = setting.cuttedCont();
    setting.set_cuttedCont(0); // "清零" on the panel, while the job counts on
    // After the join no more adds can come, so the count is final and the setting is free of the
    // other thread.
    job.join();
    // If 120000 was read before the clear, at most 80000 adds can follow it. An add that wrote
    // back an old count would end near 200000 and fail here.
    EXPECT_LE(setting.cuttedCont(), adds - clearedAtLeast);
    EXPECT_GE(setting.cuttedCont(), 0);

    // Attached after the job has ended, so it counts the one add below, which must return the new
    // total and signal once.
    SignalLog log(&setting);
    const int added = setting.add_cuttedCont(1);
    EXPECT_EQ(added, setting.cuttedCont());
    EXPECT_EQ(log.count("cuttedCont"), 1);
}

// Points compare coordinate by coordinate: near 0 within 1e-12 absolute,
// elsewhere within a relative 1e-12.
TEST(UserSettingWriteRule, pointsCompareFuzzily)
{
    struct Case
    {
        // The point set first and the point written over it; the second write is the one being
        // judged.
        QPointF stored, written;
        bool notifies;
    };
    // From 0, 1e-13 is silent, 1e-11 signals, and -1e-12 is silent, so the limit itself still
    // counts as equal and the sign is ignored. At 1e6 a step of 1e-7 is a relative 1e-13 and
    // silent; at 1 a step of 1e-11 signals. The last case guards against comparing sizes without
    // signs.
    const Case cases[] = {
        {{0, 0}, {0, 1e-13}, false},    {{0, 0}, {0, 1e-11}, true},
        {{0, 0}, {-1e-12, 0}, false},   {{1e6, 5}, {1e6 + 1e-7, 5}, false},
        {{1, 5}, {1 + 1e-11, 5}, true}, {{-200, 300}, {-200, 300.001}, true},
        {{1, 1}, {-1, 1}, true},
    };
    for (const Case &c : cases) {
        KUserSetting setting;
        setting.set_currentRelativeZero(c.stored);
        // Attached after the first point is stored, because that write may signal as well.
        SignalLog log(&setting);
        setting.set_currentRelativeZero(c.written);
        EXPECT_EQ(log.count("currentRelativeZero"), c.notifies ? 1 : 0)
            << c.stored.x() << "," << c.stored.y() << " <- " << c.written.x() << "," << c.written.y();
    }
}

} // namespace usersetting_test
