// The extended layer parameters in JSON: the all-layers "EX" object, the
// one-layer object and the height-controller switches.
#include "logcapture.h"
#include "parametertesting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

namespace layerparameter_test {
namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST_F(ParameterTest, allLayersReadConvertsEachFormAndSignalsPerElement)
{
    struct Case
    {
        const char *json;
        std::function<void()> check;
        std::map<const char *, int> emitted; // others: none
    };
    const std::vector<Case> cases {
        {R"({})", [] {}, {}},
        {R"({"noCutter": [true, false]})",
         [this] {
             EXPECT_EQ(layer()->noCutter().mid(0, 3), (QList<bool> {true, false, false}));
         },
         {{"noCutter", 2}}},
        {R"({"noCutter": [false, false, false, false, false, false, false, false, false,
                           false, false, false, false, false, false, false, false]})",
         [] {},
         {{"noCutter", 17}}},
        {R"({"allCutNumb": [2.9, "3", 4], "mM_allCutNumb": [2.9, -1.5, "3"], "laserCutNumb": [2.5]})",
         [this] {
             EXPECT_EQ(layer()->allCutNumb().mid(0, 4), (QList<int> {0, 0, 4, 1}));
             EXPECT_EQ(layer()->mM_allCutNumb().mid(0, 4), (QList<int> {2, -1, 0, 1}));
             EXPECT_EQ(layer()->laserCutNumb()[0], 0);
         },
         {{"allCutNumb", 3}, {"mM_allCutNumb", 3}, {"laserCutNumb", 1}}},
        {R"({"cutNumb": 2.5})", [this] { EXPECT_EQ(layer()->cutNumb(), 0); }, {{"cutNumb", 1}}},
        {R"({"cutNumb": null, "vacuumCheckTime": null})",
         [this] { EXPECT_EQ(layer()->cutNumb(), 0); },
         {{"cutNumb", 1}}},
        {R"({"useAir": true, "fixedHigh": false, "defualtAir": 2.5, "jumpDelay": 7})",
         [this] {
             EXPECT_TRUE(layer()->useAir());
             EXPECT_EQ(layer()->defualtAir(), 2.5);
             EXPECT_EQ(layer()->jumpDelay(), 7);
         },
         {{"useAir", 1}, {"defualtAir", 1}, {"jumpDelay", 1}}},
        {R"({"powerCoefficient": 5, "useFPS": {"a": 1}})",
         [this] { EXPECT_EQ(layer()->powerCoefficient()[0], 100.0); },
         {}},
        {R"({"hasCycleN": 3, "cycleDescendValue": "2/0.5/"})",
         [this] {
             EXPECT_EQ(layer()->hasCycleN(), QString());
             EXPECT_EQ(layer()->cycleDescendValue(), QStringLiteral("2/0.5/"));
         },
         {}},
        {R"({"layerHasCutN": ["3", 4], "usePointFunction": [1, true]})",
         [this] {
             EXPECT_EQ(layer()->layerHasCutN().mid(0, 3), (QStringList {"3", "", "1"}));
             EXPECT_EQ(layer()->usePointFunction().mid(0, 2), (QList<bool> {false, true}));
         },
         {{"layerHasCutN", 2}, {"usePointFunction", 2}}},
        {R"({"blockSort": true, "l_workModle": [["x"]], "recommendedSpeed": ["9/"], "noSaveToPicture": true})",
         [this] {
             EXPECT_FALSE(layer()->blockSort());
             EXPECT_EQ(layer()->recommendedSpeed()[0], QStringLiteral("0/"));
         },
         {}},
        // Regression: an over-long array must not grow the list past 17 entries.
        {R"({"cutTypeIndex": [1,2,3,4,0,1,2,3,4,0,1,2,3,4,0,1,2,3,4,0]})",
         [this] {
             ASSERT_EQ(layer()->cutTypeIndex().size(), LAYER_COUNT);
             EXPECT_EQ(layer()->cutTypeIndex()[16], 2);
         },
         {{"cutTypeIndex", 17}}},
    };
    for (const Case &c : cases) {
        SetUp();
        SignalLog log(layer());
        layer()->readAllLayersJson(parse(c.json));
        c.check();
        log.expectOnly(c.emitted, c.json);
    }
}

TEST_F(ParameterTest, fileValuesThatAreNotPositiveKeepTheExtendedScales)
{
    LogCapture logged;
    layer()->readAllLayersJson(
        parse(R"({"layerJumpSpeed": "200", "lowpassFreq": -1, "mM_laserFreq": [0, 4.5], "curveError": 0})"));
    EXPECT_EQ(layer()->layerJumpSpeed(), 200.0);
    EXPECT_TRUE(logged.contains("layerJumpSpeed"));
    EXPECT_EQ(layer()->lowpassFreq(), 6);
    EXPECT_TRUE(logged.contains("lowpassFreq"));
    EXPECT_EQ(layer()->mM_laserFreq().mid(0, 2), (QList<double> {3.0, 4.5}));
    EXPECT_TRUE(logged.contains("mM_laserFreq"));
    EXPECT_EQ(layer()->curveError(), 0.0) << "a tolerance is no divisor and follows the file";
}

// The switches follow the cutter's variant at the end of every all-layers read.
TEST_F(ParameterTest, useHeightContryFollowsTheTgqVariant)
{
    struct Case
    {
        const char *variant;
        bool before;
        const char *json;
        bool expected;
        int emitted;
    };
    const std::vector<Case> cases {
        {"TGQ", true, R"({"useHeightContry": false})", true, 2},
        {"TGQ", false, R"({})", true, 1},
        {"", true, R"({"useHeightContry": true})", false, 1},
        {"tgq", false, R"({"useHeightContry": true})", false, 2},
        {"TGQ ", false, R"({})", false, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        KCutter::ins()->set_verType(QString::fromLatin1(c.variant));
        KCutter::ins()->set_existHeightControl(false); // set by the variant; the read sets it again
        layer()->set_useHeightContry(c.before);
        int cutterSignals = 0;
        const auto connection =
            QObject::connect(KCutter::ins(), &KCutter::existHeightControlChanged, [&] { ++cutterSignals; });
        SignalLog log(layer());
        layer()->readAllLayersJson(parse(c.json));
        QObject::disconnect(connection);
        EXPECT_EQ(layer()->useHeightContry(), c.expected) << c.variant << c.json;
        EXPECT_EQ(KCutter::ins()->existHeightControl(), c.expected) << c.variant;
        EXPECT_EQ(cutterSignals, c.expected ? 1 : 0) << c.variant;
        EXPECT_EQ(log.count("useHeightContry"), c.emitted) << c.variant << c.json;
    }
}

TEST_F(ParameterTest, oneLayerFormCopiesALayersEntriesAndTheSharedValues)
{
    QList<double> speeds = layer()->mM_lineSpeed();
    speeds[3] = 321.0;
    layer()->set_mM_lineSpeed(speeds);
    QList<int> passes = layer()->laserCutNumb();
    passes[3] = 7;
    layer()->set_laserCutNumb(passes);
    layer()->set_layerJumpSpeed(150.0);

    QJsonObject object;
    layer()->writeLayerJson(object, 3);
    EXPECT_EQ(object.size(), 147);
    EXPECT_FALSE(object.contains("tmpCamerHeght"));
    EXPECT_EQ(object.value("mM_lineSpeed"), QJsonValue(321.0));

    {
        SignalLog log(layer());
        layer()->readLayerJson(object, 3);
        EXPECT_EQ(log.total(), 0) << "writing a layer and reading it back changes nothing: "
                                  << qPrintable(log.fired().join(' '));
    }
    SignalLog log(layer());
    object.insert("laserCutNumb", -2.9); // truncated in the one-layer form
    layer()->readLayerJson(object, 5);
    EXPECT_EQ(layer()->mM_lineSpeed()[5], 321.0);
    EXPECT_EQ(layer()->mM_lineSpeed()[4], 200.0);
    EXPECT_EQ(layer()->laserCutNumb()[5], -2);
    EXPECT_EQ(log.count("mM_lineSpeed"), 1);
    EXPECT_EQ(log.count("layerJumpSpeed"), 0);

    LogCapture logged;
    layer()->readLayerJson(object, 17);
    EXPECT_TRUE(logged.contains("17")) << "a layer outside the lists is refused";
}

TEST_F(ParameterTest, inkRemovalFrequencyOfALayer)
{
    QList<double> frequencies = layer()->inkRemovalFreq();
    frequencies[3] = 20000.0;
    layer()->set_inkRemovalFreq(frequencies);
    EXPECT_EQ(layer()->getInkRemovalFreq(3), 20000.0);
    EXPECT_EQ(layer()->getInkRemovalFreq(17), 0.0);
    EXPECT_EQ(layer()->getInkRemovalFreq(-1), 0.0);
}

} // namespace
} // namespace layerparameter_test
