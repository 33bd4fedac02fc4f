// The device configuration and its "deviceConfig" object.
#include "logcapture.h"
#include "parametertesting.h"
#include "settings/kdeviceconfig.h"
#include "settingstesting.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace deviceconfig_test {

namespace {

QJsonObject parse(const char *json)
{
    // Malformed text gives an empty object rather than an error, so a typo in a literal would look
    // like a configuration without keys.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QList<double> scales(double value)
{
    // The whole list is built at motorEntries length, so a comparison with it also checks that no
    // entry was lost or added.
    return settingsstore::filled<double>(KDeviceConfig::motorEntries, value);
}

} // namespace

TEST(DeviceConfigJson, freshObjectWritesTheFifteenKeysWithTheirDefaults)
{
    KDeviceConfig fresh;
    // Sixteen properties against fifteen keys: isAirOn is the one that is not stored. A new
    // property stops the test here until someone decides whether it belongs in the object.
    ASSERT_EQ(ownProperties(&fresh).size(), 16u);
    const QJsonObject object = fresh.toJson();
    const QStringList keys {
        "countPerUnit",   "jogReverse",   "cutRangeLeft",           "cutRangeTop",     "cutRangeRight",
        "cutRangeBottom", "secureHeight", "enableHeightController", "enableVision",    "enableDoublePlatform",
        "cutRangeLeft2",  "cutRangeTop2", "cutRangeRight2",         "cutRangeBottom2", "maxPower"};
    QStringList written = object.keys();
    QStringList expected = keys;
    // Both lists are sorted so that the comparison is about which keys exist, not about their
    // order.
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);

    QJsonArray thousands, falses;
    for (int i = 0; i < 13; ++i) {
        thousands.append(1000.0);
        falses.append(false);
    }
    EXPECT_EQ(object.value("countPerUnit"), QJsonValue(thousands));
    EXPECT_EQ(object.value("jogReverse"), QJsonValue(falses));
    EXPECT_EQ(object.value("cutRangeTop"), QJsonValue(3000.0));
    EXPECT_EQ(object.value("cutRangeRight"), QJsonValue(1500.0));
    EXPECT_EQ(object.value("cutRangeTop2"), QJsonValue(3000.0));
    // The second platform's right limit is negative by default, unlike the first one's 1500.
    EXPECT_EQ(object.value("cutRangeRight2"), QJsonValue(-1500.0));
    EXPECT_EQ(object.value("enableHeightController"), QJsonValue(true));
    EXPECT_EQ(object.value("maxPower"), QJsonValue(3000.0));
    for (const char *zero :
         {"cutRangeLeft", "cutRangeBottom", "secureHeight", "cutRangeLeft2", "cutRangeBottom2"})
        EXPECT_EQ(object.value(zero), QJsonValue(0.0)) << zero;
    for (const char *off : {"enableVision", "enableDoublePlatform"})
        EXPECT_EQ(object.value(off), QJsonValue(false)) << off;
}

TEST(DeviceConfigJson, roundTripRestoresEveryStoredValueAndSignalsOnlyListElements)
{
    KDeviceConfig source;
    QList<double> counts = scales(1000.0);
    QList<bool> reverse = settingsstore::filled<bool>(13, false);
    for (int i = 0; i < 13; ++i) {
        // Each motor gets its own scale, from 500 at index 0 to 650 at index 12, so swapped or
        // shifted elements show up. The scalars below are likewise all set away from their
        // defaults, so a key that is not loaded fails the comparison.
        counts[i] = 500.0 + i * 12.5;
        reverse[i] = i % 3 == 1;
    }
    source.set_countPerUnit(counts);
    source.set_jogReverse(reverse);
    source.set_cutRangeLeft(-10.5);
    source.set_cutRangeTop(2500);
    source.set_cutRangeRight(1200);
    source.set_cutRangeBottom(7);
    source.set_secureHeight(12.25);
    source.set_enableHeightController(false);
    source.set_enableVision(true);
    source.set_enableDoublePlatform(true);
    source.set_cutRangeLeft2(1);
    source.set_cutRangeTop2(2);
    source.set_cutRangeRight2(-3);
    source.set_cutRangeBottom2(4);
    source.set_isAirOn(true);
    source.set_maxPower(500);
    // The object goes through JSON text and back, so the values are compared as a file would hold
    // them.
    const QJsonObject object = QJsonDocument::fromJson(QJsonDocument(source.toJson()).toJson()).object();
    EXPECT_FALSE(object.contains("isAirOn"));

    KDeviceConfig target;
    target.fromJson(object);
    for (const QMetaProperty &property : ownProperties(&target)) {
        // The source had isAirOn set to true; the target keeps its default false because the key
        // is never written.
        if (QByteArray(property.name()) == "isAirOn")
            EXPECT_FALSE(target.isAirOn());
        else
            EXPECT_TRUE(sameValue(property.read(&target), property.read(&source))) << property.name();
    }

    SignalLog log(&target);
    // Loading the same values again leaves the scalars silent, while each list signals once per
    // element written, changed or not: 13 + 13 = 26.
    target.fromJson(object);
    EXPECT_EQ(log.total(), 26) << qPrintable(log.fired().join(' '));
    EXPECT_EQ(log.count("countPerUnit"), 13);
    EXPECT_EQ(log.count("jogReverse"), 13);
}

TEST(DeviceConfigJson, appliesPresentKeysElementByElement)
{
    KDeviceConfig config;
    SignalLog log(&config);
    config.fromJson(QJsonObject());
    EXPECT_EQ(log.total(), 0);

    // Each key tests a different rule: a short array touches the first five elements only, -1500
    // equals the default and so does not signal, an object is no array, and the number 1 does not
    // count as true.
    config.fromJson(parse(R"({"countPerUnit": [1000, 1000, 250, 1000, 1000], "cutRangeRight2": -1500,
                              "jogReverse": {"0": true}, "enableVision": 1})"));
    QList<double> expected = scales(1000.0);
    expected[2] = 250.0;
    EXPECT_EQ(config.countPerUnit(), expected);
    EXPECT_EQ(log.count("countPerUnit"), 5); // one per element, changed or not
    EXPECT_EQ(log.count("cutRangeRight2"), 0);
    EXPECT_EQ(log.count("jogReverse"), 0); // not an array: no element
    EXPECT_FALSE(config.enableVision());

    // Elements past the thirteen motors are ignored: the list keeps its length.
    QJsonArray longer;
    for (int i = 0; i < 20; ++i)
        longer.append(100.0 + i);
    config.fromJson(QJsonObject {{"countPerUnit", longer}});
    EXPECT_EQ(config.countPerUnit().size(), 13);
    // Values run from 100 to 119; the last one kept is index 12, so 100 + 12 = 112.
    EXPECT_EQ(config.countPerUnit().last(), 112.0);
}

// countPerUnit divides every axis position and maxPower scales every power:
// a value that is not a positive number keeps the old one, named in a warning.
TEST(DeviceConfigJson, refusesScalesThatAreNotPositive)
{
    struct Case
    {
        const char *json;
        const char *key;
    };
    // Zero, a negative number and a wrong type are tried for the scalar and for a list element;
    // null is tried for the element alone.
    const Case cases[] = {
        {R"({"maxPower": 0})", "maxPower"},
        {R"({"maxPower": -20})", "maxPower"},
        {R"({"maxPower": "3000"})", "maxPower"},
        {R"({"countPerUnit": [0]})", "countPerUnit"},
        {R"({"countPerUnit": [-4]})", "countPerUnit"},
        {R"({"countPerUnit": ["x"]})", "countPerUnit"},
        {R"({"countPerUnit": [null]})", "countPerUnit"},
    };
    for (const Case &c : cases) {
        // A fresh configuration for each case means that the values checked are the defaults, so a
        // refused value that slipped in cannot be hidden by an earlier one.
        KDeviceConfig config;
        LogCapture capture;
        config.fromJson(parse(c.json));
        EXPECT_EQ(config.maxPower(), 3000.0) << c.json;
        EXPECT_EQ(config.countPerUnit(), scales(1000.0)) << c.json;
        // Exactly one warning may name the key: none would hide the refusal from the operator, and
        // two would mean it was reported twice.
        EXPECT_EQ(capture.messages(QtWarningMsg).filter(c.key).size(), 1) << c.json;
    }
    KDeviceConfig config;
    // Refusal works per element: -1 leaves 1000 in place at index 1, but 800 after it is still
    // taken, and so is maxPower.
    config.fromJson(parse(R"({"countPerUnit": [1000, -1, 800], "maxPower": 1500})"));
    EXPECT_EQ(config.countPerUnit().mid(0, 3), (QList<double> {1000, 1000, 800}));
    EXPECT_EQ(config.maxPower(), 1500.0);
}

} // namespace deviceconfig_test
