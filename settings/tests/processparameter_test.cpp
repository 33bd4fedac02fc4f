// The base process parameters: defaults, the write rule and the
// "processParameter" object.
#include "logcapture.h"
#include "parametertesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSequentialIterable>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace processparameter_test {
namespace {

bool isDoubleList(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QList<double>>();
}
bool isIntList(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QList<int>>();
}
bool isBoolList(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QList<bool>>();
}
bool isTextList(const QVariant &v)
{
    return v.userType() == QMetaType::QStringList;
}
bool isTextListList(const QVariant &v)
{
    return v.userType() == qMetaTypeId<QList<QStringList>>();
}

// A value different from every default, distinct per property and per layer
// and positive, so that a round trip shows each carried value came back.
QVariant distinctValue(const QVariant &current, int seed)
{
    // Must equal LAYER_COUNT: a list of another length is refused by the write rule, and the
    // property would keep its old value.
    const int n = 17;
    if (isDoubleList(current)) {
        // Each seed owns 17 consecutive values, so no two lists overlap: seed 1 gives 1017.5 to
        // 1033.5 and seed 2 starts at 1034.5.
        QList<double> list;
        for (int i = 0; i < n; ++i)
            list << 1000.5 + seed * n + i;
        return QVariant::fromValue(list);
    }
    if (isIntList(current)) {
        QList<int> list;
        for (int i = 0; i < n; ++i)
            list << 100 + seed * n + i;
        return QVariant::fromValue(list);
    }
    // With two values to choose from, neighbouring layers alternate: seed 1 gives false, true,
    // false, and seed 2 the opposite. Lists whose seeds are both odd or both even are therefore
    // equal.
    if (isBoolList(current)) {
        QList<bool> list;
        for (int i = 0; i < n; ++i)
            list << ((i + seed) % 2 == 0);
        return QVariant::fromValue(list);
    }
    if (isTextList(current)) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QStringLiteral("s%1-%2").arg(seed).arg(i);
        return list;
    }
    if (isTextListList(current)) {
        QList<QStringList> list;
        for (int i = 0; i < n; ++i)
            list << QStringList {QStringLiteral("m%1-%2").arg(seed).arg(i)};
        return QVariant::fromValue(list);
    }
    switch (current.userType()) {
    case QMetaType::Double:
        return 1000.25 + seed;
    case QMetaType::Int:
        return 100 + seed;
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::QString:
        return QStringLiteral("t%1").arg(seed);
    // A property of a type not handled above fails the test here instead of passing the round trip
    // with an unchanged value.
    default:
        ADD_FAILURE() << "no distinct value for type " << current.typeName();
        return current;
    }
}

// Invalid text gives an empty object rather than an error, so a mistyped literal shows up later as
// signals or values that do not arrive.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// QSequentialIterable walks a registered container without knowing its element type, which lets
// one function unpack lists of double, int, bool, text and text lists.
QVariantList entries(const QVariant &list)
{
    QVariantList out;
    const QSequentialIterable iterable = list.value<QSequentialIterable>();
    for (const QVariant &entry : iterable)
        out << entry;
    return out;
}

// QVariant compares lists of user types by address; compare their entries.
bool sameEntries(const QVariant &a, const QVariant &b)
{
    // The types are compared first because QVariant's == may convert between types, and a list
    // that changed its element type must count as different.
    if (a.userType() != b.userType())
        return false;
    if (a.canConvert<QVariantList>() && a.userType() != QMetaType::QString)
        return entries(a) == entries(b);
    return a == b;
}

// Checks every property of object against its default: the value in nonZero,
// or zero, false or the empty text; lists must hold 17 equal entries.
void expectDefaults(const QObject *object, const QVariantMap &nonZero)
{
    // Counts the names of nonZero that were met. A misspelt name is never looked up by the loop,
    // so without this count its expectation would be skipped silently.
    int seen = 0;
    for (const QMetaProperty &property : ownProperties(object)) {
        const QString name = QString::fromLatin1(property.name());
        const QVariant value = property.read(object);
        const bool isList = value.canConvert<QVariantList>() && value.userType() != QMetaType::QString;
        const QVariantList values = isList ? entries(value) : QVariantList {value};
        if (isList) {
            EXPECT_EQ(values.size(), LAYER_COUNT) << qPrintable(name);
        }
        for (const QVariant &entry : values) {
            QVariant expected = nonZero.value(name);
            // A name not in nonZero gives an invalid QVariant; the substitute is built from the
            // entry's own type, so an int list is compared with 0 and a text list with the empty
            // text.
            if (!expected.isValid())
                expected = QVariant(entry.userType(), nullptr); // zero, false or empty
            EXPECT_EQ(entry, expected) << qPrintable(name);
        }
        if (nonZero.contains(name))
            ++seen;
    }
    EXPECT_EQ(seen, nonZero.size()) << "a name in the expected defaults is not a property";
}

TEST(ProcessParameterDefaults, everyListHoldsSeventeenDefaultEntries)
{
    // One value stands for all 17 entries of a list. A property left out is expected to be zero,
    // false or empty, so a new property with another default needs a line here.
    const QVariantMap nonZero {
        {"lineSpeed", 200.0},       {"lineAccelerate", 3000.0}, {"arcAccelerate", 3000.0},
        {"liftHeight", 10.0},       {"nozzleHeight", 5.0},      {"laserPower", 100.0},
        {"laserFreq", 30000.0},     {"laserDuty", 50.0},        {"dotPitch", 5.0},
        {"leadLineSpeed", 200.0},   {"leadLaserFreq", 30000.0}, {"leadLaserDuty", 50.0},
        {"leadDotPitch", 5.0},      {"nozzleHeight1", 10.0},    {"laserPower1", 100.0},
        {"laserFreq1", 30000.0},    {"laserDuty1", 50.0},       {"followSpeed1", 30.0},
        {"nozzleHeight2", 10.0},    {"laserPower2", 100.0},     {"laserFreq2", 30000.0},
        {"laserDuty2", 50.0},       {"followSpeed2", 30.0},     {"nozzleHeight3", 10.0},
        {"laserPower3", 100.0},     {"laserFreq3", 30000.0},    {"laserDuty3", 50.0},
        {"followSpeed3", 30.0},     {"lineSpeed1", 200.0},      {"lineAccelerate1", 3000.0},
        {"arcAccelerate1", 3000.0}, {"dotPitch1", 5.0},         {"maxTinyLen", 200.0},
        {"maxTinyAng", 0.3},        {"layerCurrentIndex", 1},
    };
    KProcessParameter fresh;
    EXPECT_EQ(fresh.extension, nullptr);
    const std::vector<QMetaProperty> properties = ownProperties(&fresh);
    // Pins the number and order of declarations: index 70 is the last of 71. Adding a property
    // moves these figures and also the 71 and 72 keys expected of toJson below.
    ASSERT_EQ(properties.size(), 71u);
    EXPECT_STREQ(properties[3].name(), "lineSpeed");
    EXPECT_STREQ(properties[63].name(), "layerCurrentIndex");
    EXPECT_STREQ(properties[70].name(), "userText");
    expectDefaults(&fresh, nonZero);
}

TEST(LayerParameterDefaults, everyListHoldsSeventeenDefaultEntries)
{
    // l_workModle is a list of text lists, so each of its 17 entries is expected to equal this
    // whole pair.
    const QStringList modes {QStringLiteral("连续模式"), QStringLiteral("脉冲模式")};
    const QVariantMap nonZero {
        {"cutNumb", 1},
        {"fromJumpLimitValue", 1.0},
        {"maxVoltage", 10.0},
        {"layerJumpSpeed", 200.0},
        {"jump_lineAccelerate", 2000.0},
        {"jump_arcAccelerate", 2000.0},
        {"powerCoefficient", 100.0},
        {"s_powerCoefficient", 100.0},
        {"speedCoefficient", 100.0},
        {"s_speedCoefficient", 100.0},
        {"initialPulseW", 5.0},
        {"repetLaserFreq", 50.0},
        {"s_repetLaserFreq", 50.0},
        {"burstNumber", 1},
        {"mmBurstNumber", 1},
        {"s_burstNumber", 1},
        {"s_mmBurstNumber", 1},
        {"allCutNumb", 1},
        {"l_electric", 10.0},
        {"laserCutNumb", 1},
        {"lowestFrequency", 500.0},
        {"seasmaLineAccelerate", 1000.0},
        {"seasmaArcAccelerate", 1000.0},
        {"inkRemovalNumber", 1},
        {"l_workModle", modes},
        {"c_lowestFrequency", 500.0},
        {"pulseWidth", 20.0},
        {"seasmapulseWidth", 20.0},
        {"inkRemovalpulseWidth", 20.0},
        {"secondDotpitcValue", 3.0},
        {"hasCycleN", "1"},
        {"cycleDescendValue", "0/"},
        {"layerHasCutN", "1"},
        {"layerDescendValue", "0/"},
        {"mM_lineSpeed", 200.0},
        {"mM_laserPower", 10.0},
        {"mM_laserDuty", 10.0},
        {"mM_laserFreq", 3.0},
        {"mM_allCutNumb", 1},
        {"s_mM_lineSpeed", 200.0},
        {"s_mM_laserPower", 10.0},
        {"s_mM_laserDuty", 10.0},
        {"s_mM_laserFreq", 3.0},
        {"s_mM_allCutNumb", 1},
        {"recommendedSpeed", "0/"},
        {"s_recommendedSpeed", "0/"},
        {"holeSize", 0.1},
        {"pointLightTime", 50},
        {"s_holeSize", 0.1},
        {"s_pointLightTime", 50},
        {"lowpassFreq", 6},
        {"circleTolUm", 1},
        {"curveError", 0.05},
        {"cornerError", 0.05},
        {"deliveryTime", 20},
        {"mirrorFollowTime", 100},
        {"mirrorFlightRegion", 2.0},
        {"mirrorEffectiveRegion", 50.0},
        {"mirrorPathType", 1},
    };
    KLayerParameterBase fresh;
    const std::vector<QMetaProperty> properties = ownProperties(&fresh);
    // Index 155 is the last of 156. The round trip below agrees with this total, as its 148 saved
    // keys are these 156 less the eight names not carried.
    ASSERT_EQ(properties.size(), 156u);
    EXPECT_STREQ(properties[0].name(), "cutNumb");
    EXPECT_STREQ(properties[84].name(), "useHeightContry");
    EXPECT_STREQ(properties[155].name(), "ceasmaTypeIndex");
    expectDefaults(&fresh, nonZero);
}

TEST_F(ParameterTest, extendedParametersRegisterAsTheBaseExtension)
{
    EXPECT_EQ(base()->extension, static_cast<KProcessParameterEx *>(layer()));
}

// Each step writes one list to lineSpeed; a receiver reads the property inside
// the signal, which must neither block nor see the old value.
TEST_F(ParameterTest, listWriteStoresAndNotifiesOnlyOnARealChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Step
    {
        const char *what;
        // Builds the list to write from the stored one. The steps run in order on one object, so
        // each starts from what the last accepted write left: the NaN put in at entry 2 is still
        // there for the two steps after it.
        std::function<QList<double>(const QList<double> &stored)> make;
        int emitted;
        bool stored;
    };
    const auto rebuilt = [](const QList<double> &stored) {
        QList<double> list;
        for (double v : stored)
            list << v;
        return list;
    };
    // QList's == takes two lists that share data as equal without looking at entries. Writing the
    // stored NaN list back is therefore no change, while the rebuilt one is compared entry by
    // entry, and as NaN differs from itself it counts as changed and signals once.
    const std::vector<Step> steps {
        {"the stored list itself", [](const QList<double> &s) { return s; }, 0, true},
        {"an equal list built anew", rebuilt, 0, true},
        {"one entry changed",
         [](QList<double> s) {
             s[5] = 123.0;
             return s;
         },
         1, true},
        {"NaN entered",
         [nan](QList<double> s) {
             s[2] = nan;
             return s;
         },
         1, true},
        {"the stored NaN list itself", [](const QList<double> &s) { return s; }, 0, true},
        {"a NaN list built anew", rebuilt, 1, true},
        {"16 entries",
         [](QList<double> s) {
             s.removeLast();
             // Entry 0 changes as well, so a rule that padded the list to 17 and stored it would
             // be noticed.
             s[0] = 1;
             return s;
         },
         0, false},
        {"18 entries",
         [](QList<double> s) {
             s << 1.0;
             return s;
         },
         0, false},
        {"empty", [](const QList<double> &) { return QList<double>(); }, 0, false},
    };
    int emitted = 0;
    QList<double> seenInSignal;
    QObject::connect(base(), &KProcessParameter::lineSpeedChanged, [&] {
        ++emitted;
        seenInSignal = base()->lineSpeed();
    });
    for (const Step &step : steps) {
        LogCapture log;
        emitted = 0;
        const QList<double> before = base()->lineSpeed();
        const QList<double> written = step.make(before);
        base()->set_lineSpeed(written);
        const QList<double> after = base()->lineSpeed();
        EXPECT_EQ(emitted, step.emitted) << step.what;
        EXPECT_EQ(after.size(), LAYER_COUNT) << step.what;
        const QList<double> expected = step.stored ? written : before;
        for (int i = 0; i < LAYER_COUNT; ++i) {
            const bool same = after[i] == expected[i] || (std::isnan(after[i]) && std::isnan(expected[i]));
            EXPECT_TRUE(same) << step.what << " entry " << i;
        }
        if (step.emitted) {
            EXPECT_EQ(seenInSignal.size(), LAYER_COUNT) << step.what;
        }
        EXPECT_EQ(log.contains("lineSpeed"), !step.stored)
            << step.what << ": a refused write names the property";
    }
    // The lambda refers to locals of this test while the singleton outlives it, so the connection
    // has to be cut before they go; a later write to lineSpeed would otherwise use dead
    // references.
    QObject::disconnect(base(), &KProcessParameter::lineSpeedChanged, nullptr, nullptr);
}

TEST_F(ParameterTest, singleValueWriteStoresAndNotifiesOnlyOnARealChange)
{
    SignalLog baseLog(base());
    SignalLog layerLog(layer());
    base()->set_layerCurrentIndex(1);
    EXPECT_EQ(baseLog.count("layerCurrentIndex"), 0);
    base()->set_layerCurrentIndex(4);
    EXPECT_EQ(baseLog.count("layerCurrentIndex"), 1);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    layer()->set_curveError(0.05);
    EXPECT_EQ(layerLog.count("curveError"), 0);
    // The first write changes 0.05 to NaN, and the second compares NaN with NaN and counts as a
    // change again. A single value has no shared data that could make the two equal, as a list
    // has.
    layer()->set_curveError(nan);
    layer()->set_curveError(nan);
    EXPECT_EQ(layerLog.count("curveError"), 2) << "NaN never equals the stored NaN";
    layer()->set_hasCycleN(QStringLiteral("1"));
    EXPECT_EQ(layerLog.count("hasCycleN"), 0);
    layer()->set_hasCycleN(QStringLiteral("2/"));
    EXPECT_EQ(layerLog.count("hasCycleN"), 1);
}

TEST_F(ParameterTest, fromJsonAppliesPresentElementsWithOneSignalEach)
{
    struct Case
    {
        const char *json;
        std::function<void()> check;
        std::map<const char *, int> emitted; // property -> expected count; others 0
    };
    // A file signals per element it applies, even where the value stays the same: 17 entries of
    // 200 onto the default 200 give 17 signals, and three entries give 3.
    const std::vector<Case> cases {
        {R"({"lineSpeed": [1, 2, 3]})",
         [this] {
             const QList<double> v = base()->lineSpeed();
             EXPECT_EQ(v.mid(0, 3), (QList<double> {1, 2, 3}));
             EXPECT_EQ(v[3], 200.0);
             EXPECT_EQ(v[16], 200.0);
         },
         {{"lineSpeed", 3}}},
        {R"({"lineSpeed": [200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200,200]})",
         [] {},
         {{"lineSpeed", 17}}},
        {R"({"platIndex": [1.5], "airType": [1.5, -2.7], "usePSO": [1], "userText": [5], "zeroX": ["7", 3.5]})",
         [this] {
             // platIndex takes whole numbers only, so 1.5 becomes 0, while airType drops the
             // fraction toward zero: 1.5 becomes 1 and -2.7 becomes -2. A value of the wrong kind
             // turns into false, empty text or 0.0, and each of these elements still signals.
             EXPECT_EQ(base()->platIndex()[0], 0);
             EXPECT_EQ(base()->airType().mid(0, 2), (QList<int> {1, -2}));
             EXPECT_FALSE(base()->usePSO()[0]);
             EXPECT_EQ(base()->userText()[0], QString());
             EXPECT_EQ(base()->zeroX().mid(0, 2), (QList<double> {0.0, 3.5}));
         },
         {{"platIndex", 1}, {"airType", 2}, {"usePSO", 1}, {"userText", 1}, {"zeroX", 2}}},
        {R"({"lineSpeed": 100, "laserFreq": [], "layerCurrentIndex": [7], "unknown": [1]})",
         [this] {
             // A bare number for a list, an empty array and an unknown key are passed over, and
             // the current layer index is not taken from a file, so the expected map is empty.
             EXPECT_EQ(base()->lineSpeed()[0], 200.0);
             EXPECT_EQ(base()->layerCurrentIndex(), 1);
         },
         {}},
        // Regression: an over-long array must not grow the list past 17 entries.
        {R"({"focusHeight": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})",
         [this] {
             const QList<double> v = base()->focusHeight();
             ASSERT_EQ(v.size(), LAYER_COUNT);
             EXPECT_EQ(v[16], 17.0);
         },
         {{"focusHeight", 17}}},
    };
    for (const Case &c : cases) {
        // Each case needs the defaults back, and before the SignalLog exists, so that the reset's
        // own signals are not counted.
        SetUp();
        SignalLog log(base());
        base()->fromJson(parse(c.json));
        c.check();
        log.expectOnly(c.emitted, c.json);
    }
}

TEST_F(ParameterTest, fileValuesThatAreNotPositiveKeepDivisorsAndScales)
{
    LogCapture logged;
    SignalLog log(base());
    base()->fromJson(parse(R"({"lineSpeed": [0, -5, "fast", 7], "dotPitch": [0.5], "laserDuty": [0]})"));
    // Unlike the conversions above, a refused element keeps its old value and does not signal: 0,
    // -5 and the text leave 200, and only the 7 is stored, hence one signal and three reports.
    EXPECT_EQ(base()->lineSpeed().mid(0, 4), (QList<double> {200, 200, 200, 7}));
    EXPECT_EQ(log.count("lineSpeed"), 1);
    EXPECT_EQ(logged.count("lineSpeed"), 3) << "each refused element is reported with its key";
    EXPECT_EQ(base()->dotPitch()[0], 0.5);
    EXPECT_EQ(base()->laserDuty()[0], 0.0) << "a duty cycle of 0 is a legal value";
}

TEST_F(ParameterTest, toJsonWritesEveryListWhole)
{
    const QJsonObject object = base()->toJson();
    EXPECT_EQ(object.size(), 72) << "71 properties and EX";
    // toArray() gives an empty array for a plain value too, so this shows only that the index is
    // not written as a list of 17; its key is among the 72.
    EXPECT_EQ(object.value("layerCurrentIndex").toArray().size(), 0);
    EXPECT_EQ(object.value("lineSpeed").toArray().size(), LAYER_COUNT);
    EXPECT_EQ(object.value("placeNozzle").toArray().at(3), QJsonValue(QString()));
    EXPECT_TRUE(object.value("EX").isObject());
}

TEST(ProcessParameterWithoutExtension, writesAndReadsNoEx)
{
    KProcessParameter alone;
    const QJsonObject object = alone.toJson();
    EXPECT_FALSE(object.contains("EX"));
    EXPECT_EQ(object.size(), 71);
    // No assertion follows: the call has to return without using the null extension.
    alone.fromJson(parse(R"({"EX": {"lowpassFreq": 9}})")); // nothing to hand it to
}

// Writing, then reading, restores every carried value of both classes; the
// unsaved extended values and layerCurrentIndex keep what they hold, and
// useHeightContry follows the machine variant.
TEST_F(ParameterTest, toJsonThenFromJsonRestoresEveryCarriedValue)
{
    const QStringList notCarried {"l_workModle",      "blockSort",         "blockSortMode",
                                  "blockInSort",      "blockInSortMode",   "noSaveToPicture",
                                  "recommendedSpeed", "s_recommendedSpeed"};
    std::map<QString, QVariant> written;
    // The seed runs on across both objects, so the numbers and texts written to one class do not
    // repeat those of the other.
    int seed = 0;
    for (QObject *object : {static_cast<QObject *>(base()), static_cast<QObject *>(layer())}) {
        for (const QMetaProperty &property : ownProperties(object)) {
            if (QLatin1String(property.name()) == QLatin1String("layerCurrentIndex"))
                continue;
            const QVariant value = distinctValue(property.read(object), ++seed);
            ASSERT_TRUE(property.write(object, value)) << property.name();
            written[QString::fromLatin1(property.name())] = value;
        }
    }
    // Three different numbers tell the sources apart: 9 at saving, 1 after the reset and 3 before
    // reading. Ending at 3 means neither the file nor a default replaced it.
    base()->set_layerCurrentIndex(9);

    const QJsonObject saved =
        QJsonDocument::fromJson(QJsonDocument(base()->toJson()).toJson(QJsonDocument::Compact)).object();
    EXPECT_EQ(saved.value("EX").toObject().size(), 148);
    // Without the reset, a property the reader skips would still hold the written value and pass.
    base()->restoreDefaults();
    layer()->restoreDefaults();
    base()->set_layerCurrentIndex(3);
    base()->fromJson(saved);

    EXPECT_EQ(base()->layerCurrentIndex(), 3);
    for (QObject *object : {static_cast<QObject *>(base()), static_cast<QObject *>(layer())}) {
        for (const QMetaProperty &property : ownProperties(object)) {
            const QString name = QString::fromLatin1(property.name());
            if (name == QLatin1String("layerCurrentIndex"))
                continue;
            const QVariant now = property.read(object);
            if (name == QLatin1String("useHeightContry")) {
                EXPECT_FALSE(now.toBool()) << "follows the empty variant, not the file";
            } else if (notCarried.contains(name)) {
                EXPECT_FALSE(sameEntries(now, written[name])) << qPrintable(name) << " is not carried";
            } else {
                EXPECT_TRUE(sameEntries(now, written[name])) << qPrintable(name);
            }
        }
    }
}

// The cutting thread reads per entity: a read must share the stored data (one
// reference count), and a change to the reader's copy must not reach the store.
TEST_F(ParameterTest, lockedReadSharesTheStoredListUntilTheReaderChangesIt)
{
    QList<double> first = base()->lineSpeed();
    const QList<double> second = base()->lineSpeed();
    EXPECT_TRUE(first.isSharedWith(second));
    EXPECT_TRUE(layer()->cutTypeIndex().isSharedWith(layer()->cutTypeIndex()));
    SignalLog log(base());
    // first is not const, so this [] detaches it: the write goes to a new copy, and second and the
    // store keep the old data.
    first[0] = 1.0;
    EXPECT_FALSE(first.isSharedWith(second));
    EXPECT_EQ(base()->lineSpeed()[0], 200.0);
    EXPECT_EQ(log.total(), 0);
}

// The cutting thread reads while the GUI thread writes whole lists and applies
// files entry by entry: every copy it gets holds 17 entries, each a written value.
TEST_F(ParameterTest, readerOnAnotherThreadSeesWholeListsWhileTheGuiThreadWrites)
{
    std::atomic<bool> stop {false};
    std::atomic<int> bad {0};
    std::atomic<long> reads {0};
    std::thread reader([&] {
        while (!stop) {
            const QList<double> speeds = base()->lineSpeed();
            const QList<int> passes = layer()->allCutNumb();
            if (speeds.size() != LAYER_COUNT || passes.size() != LAYER_COUNT)
                ++bad;
            // 200 is the default and the usual list, 100 the slow list and 50 the file's. A mix is
            // allowed, as a file is applied entry by entry: a reader may see 50, 50, 200 and so
            // on.
            for (double v : speeds)
                if (v != 200.0 && v != 100.0 && v != 50.0)
                    ++bad;
            ++reads;
        }
    });
    const QList<double> slow = settingsstore::filled<double>(LAYER_COUNT, 100.0);
    const QList<double> usual = settingsstore::filled<double>(LAYER_COUNT, 200.0);
    const QJsonObject fromFile =
        parse(R"({"lineSpeed": [50, 50, 50, 50, 50], "EX": {"allCutNumb": [3, 4]}})");
    for (int i = 0; i < 2000; ++i) {
        base()->set_lineSpeed(i % 2 ? slow : usual);
        if (i % 10 == 0)
            base()->fromJson(fromFile);
        layer()->set_allCutNumb(settingsstore::filled<int>(LAYER_COUNT, i));
    }
    // The writes may finish before the reader has had a turn, so at least 100 reads are awaited;
    // the loop ends because the reader runs until stop is set.
    while (reads < 100)
        std::this_thread::yield();
    stop = true;
    // Joined before bad is read and before the atomics leave scope, as the thread refers to them;
    // a thread still joinable at its destruction would end the program.
    reader.join();
    EXPECT_EQ(bad, 0);
}

} // namespace
} // namespace processparameter_test
