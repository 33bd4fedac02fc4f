// "PranixVision.json": the keys the view stores, their type rules, the values
// refused, and the save in one step.
#include "visionfixture.h"

#include "logcapture.h"

#include <QFile>
#include <QFileDevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>

#include <cmath>
#include <thread>

#include <unistd.h>

namespace {

const QString fileName = QStringLiteral("PranixVision.json");

// The ASSERT makes this helper void and returns from the helper alone, so a test goes on after a
// failed open. Truncate drops the previous case's text, and the file is closed when the object
// goes out of scope.
void writeFile(const QByteArray &text)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so callers
// compare contents instead of checking for an error.
QByteArray readFile()
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(VisionTest, PropertiesStartInTheirOrderWithTheirValues)
{
    const QMetaObject *meta = view->metaObject();
    // The offset counts the properties inherited from the base classes. The expected indices are
    // relative to it, so 0 is imgWidth and 104, with 105 properties, is the last one.
    const int first = KVisionViewBase::staticMetaObject.propertyOffset();
    ASSERT_EQ(KVisionViewBase::propertyCount, 105);
    struct Expected
    {
        int index;
        const char *name;
        QVariant value;
    };
    const Expected expected[] = {
        {0, "imgWidth", 1280},         {1, "imgHeight", 960},        {2, "typeIndex", 0},
        {15, "cameraIndex", 0},        {17, "pixelsPerMM", 200.0},   {29, "lineWidth", 0.1},
        {45, "refreshIndex", 1},       {60, "segmentValue", 130.0},  {63, "thresholdValue", 2.0},
        {68, "hsMinAngle", -10.0},     {79, "maxRadius", 2000},      {81, "listenState", 1},
        {83, "byHexsight", true},      {93, "visionThreadRunning", true},
        {98, "maxAngleDeviation", 5.0f}, {101, "gamma", 2.2},        {104, "exposure", 5000.0},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        const QMetaProperty p = meta->property(first + e.index);
        EXPECT_STREQ(p.name(), e.name);
        EXPECT_EQ(p.read(view), e.value);
    }
}

TEST_F(VisionTest, LoadAppliesOnlyTheKeysPresentWithTheirTypeRules)
{
    struct Case
    {
        const char *what;
        QByteArray text;
        int imgWidth;
        int imgHeight;
        bool byHexsight;
        int typeIndex;
        double thresholdValue;
    };
    // The mistyped boolean does not keep its default: the number 1 turns byHexsight from true to
    // false. In the fourth row thresholdValue stays 2 although the file says 7, while typeIndex
    // beside it is still taken.
    const Case cases[] = {
        {"only the width", R"({"imgWidth": 640})", 640, 960, true, 0, 2},
        {"a number is no boolean", R"({"byHexsight": 1})", 1280, 960, false, 0, 2},
        {"a fraction is no whole number", R"({"typeIndex": 2.5})", 1280, 960, true, 0, 2},
        {"keys of other properties are ignored", R"({"thresholdValue": 7, "typeIndex": 4})", 1280, 960, true, 4, 2},
        {"no object: nothing", R"([1, 2])", 1280, 960, true, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetView();
        view->set_typeIndex(1);
        view->set_typeIndex(0);
        writeFile(c.text);
        view->loadSetup();
        EXPECT_EQ(view->imgWidth(), c.imgWidth);
        EXPECT_EQ(view->imgHeight(), c.imgHeight);
        EXPECT_EQ(view->byHexsight(), c.byHexsight);
        EXPECT_EQ(view->typeIndex(), c.typeIndex);
        EXPECT_EQ(view->thresholdValue(), c.thresholdValue);
    }
    QFile::remove(fileName);
    // The capture starts after the file is removed, so the message found comes from this load and
    // not from the cases above.
    LogCapture log;
    view->loadSetup();
    EXPECT_TRUE(log.contains(QStringLiteral("load PranixVision.json error")));
}

TEST_F(VisionTest, ValuesThatWouldBreakTheViewAreRefusedAndLogged)
{
    struct Case
    {
        const char *key;
        QByteArray json;
        double kept;
    };
    // The limits are tested one step outside: 20001 against an accepted 20000, and 15 against an
    // accepted 16. The kept number is the property's default.
    const Case cases[] = {
        {"imgWidth", R"({"imgWidth": 0})", 1280},       {"imgWidth", R"({"imgWidth": 20001})", 1280},
        {"imgWidth", R"({"imgWidth": "a"})", 1280},     {"imgHeight", R"({"imgHeight": 15})", 960},
        {"pixelsPerMM", R"({"pixelsPerMM": 0})", 200},  {"pixelsPerMM", R"({"pixelsPerMM": -3})", 200},
        {"rangeW", R"({"rangeW": 0})", 1},              {"rangeW", R"({"rangeW": 1.01})", 1},
        {"rangeH", R"({"rangeH": -0.5})", 1},           {"gamma", R"({"gamma": 0})", 2.2},
    };
    // The view is not reset between cases. A value taken by mistake would stay and also fail the
    // later cases for the same key.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.constData());
        // A fresh capture per case ties the logged key to this load, which matters because several
        // cases share a key.
        LogCapture log;
        writeFile(c.json);
        view->loadSetup();
        EXPECT_EQ(view->property(c.key).toDouble(), c.kept);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.key)));
    }
    // The setter refuses the same, NaN and infinity included.
    LogCapture log;
    // NaN compares false with any number, so a plain "not above zero" test would let it through.
    // It needs a check of its own kind.
    view->set_pixelsPerMM(std::nan(""));
    view->set_pixelsPerMM(INFINITY);
    view->set_gamma(-1);
    view->set_imgHeight(100000);
    EXPECT_EQ(view->pixelsPerMM(), 200);
    EXPECT_EQ(view->gamma(), 2.2);
    EXPECT_EQ(view->imgHeight(), 960);
    // One message for NaN and one for infinity. The messages from the file cases went to their own
    // captures and are not counted here.
    EXPECT_EQ(log.count(QStringLiteral("pixelsPerMM")), 2);
    // The edges are accepted.
    view->set_rangeW(1);
    view->set_rangeH(0.001);
    view->set_imgWidth(16);
    view->set_imgHeight(20000);
    EXPECT_EQ(view->rangeH(), 0.001);
    EXPECT_EQ(view->imgWidth(), 16);
    EXPECT_EQ(view->imgHeight(), 20000);
}

TEST_F(VisionTest, AllStoredValuesRoundTripExactly)
{
    // Every stored key gets a value unlike its default, doubles with all their digits.
    const QMetaObject *meta = view->metaObject();
    const int first = KVisionViewBase::staticMetaObject.propertyOffset();
    QJsonObject written;
    // Saving the untouched view shows which keys are stored: the loop below goes through 105
    // properties and skips those missing from this file, which leaves 59.
    ASSERT_TRUE(view->saveSetup());
    const QJsonObject defaults = QJsonDocument::fromJson(readFile()).object();
    ASSERT_EQ(defaults.size(), 59);
    int n = 0;
    for (int i = first; i < first + KVisionViewBase::propertyCount; ++i) {
        const QMetaProperty p = meta->property(i);
        if (!defaults.contains(QLatin1String(p.name())))
            continue;
        ++n;
        QVariant value;
        // The type picks the test value. A boolean is inverted, and whole numbers run from 101
        // upwards because n is raised first, at most 159 for n = 59, which keeps the picture sizes
        // above their minimum of 16. Numbers and fractions differ from key to key, so two swapped
        // keys would show.
        switch (p.type()) {
        case QVariant::Bool:
            value = !p.read(view).toBool();
            break;
        case QVariant::Int:
            value = 100 + n;
            break;
        default:
            value = 1.0 / (n + 2) + (n % 2 ? 1e-9 : 0.0); // within (0, 1): every check accepts it
            break;
        }
        ASSERT_TRUE(p.write(view, value)) << p.name();
        written.insert(QLatin1String(p.name()), QJsonValue::fromVariant(value));
    }
    ASSERT_EQ(n, 59);
    ASSERT_TRUE(view->saveSetup());
    // Without this reset the view would still hold the written values, and the comparison would
    // pass even if the load did nothing.
    resetView();
    view->loadSetup();
    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Both sides are compared as JSON values, where whole numbers and fractions are the same
        // number type. The comparison is exact, so a digit lost in the file fails it.
        EXPECT_EQ(QJsonValue::fromVariant(view->property(it.key().toLatin1().constData())), it.value());
    }
}

TEST_F(VisionTest, AFailedSaveLeavesTheOldFileAndADamagedOneIsMovedAside)
{
    view->set_imgWidth(640);
    ASSERT_TRUE(view->saveSetup());
    const QByteArray good = readFile();
    // A file that cannot be replaced: its folder is read-only.
    const QString folder = QDir::currentPath();
    // Replacing a file by renaming needs write permission on the folder, not on the file. The
    // execute bit stays, since without it the files inside could not be reached.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    view->set_imgWidth(800);
    const bool saved = view->saveSetup();
    // The permissions come back before any check, so a failed expectation cannot leave the folder
    // locked for the steps that follow.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root passes over folder permissions, so the save may succeed there and the refusal cannot be
    // expected.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(), good);
    }
    // A damaged file: nothing is loaded, the next save puts it aside.
    writeFile("{ broken");
    // 1024 differs from the default 1280 and from the saved 640, so a load that reset the view or
    // read older contents would be noticed.
    view->set_imgWidth(1024);
    view->loadSetup();
    EXPECT_EQ(view->imgWidth(), 1024);
    ASSERT_TRUE(view->saveSetup());
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("PranixVision.json.bad-*")}).size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(readFile()).object().value(QStringLiteral("imgWidth")).toInt(), 1024);
}

TEST_F(VisionTest, ChangeSignalsReachTheGuiThreadWhoeverWrites)
{
    Qt::HANDLE signalled = nullptr;
    int count = 0;
    QObject context;
    // A direct connection runs the lambda on whichever thread emits, so the recorded id is the
    // emitter's. An automatic connection would queue to this thread by itself and hide a signal
    // sent from the writer.
    QObject::connect(view, &KVisionViewBase::refreshIndexChanged, &context, [&] {
        signalled = QThread::currentThreadId();
        ++count;
    }, Qt::DirectConnection);
    std::thread writer([this] { view->set_refreshIndex(0); });
    writer.join();
    // The new value can be read at once, while its signal still waits for this thread's event
    // loop. Joining first means the writer has finished before anything is compared.
    EXPECT_EQ(view->refreshIndex(), 0);
    EXPECT_EQ(count, 0); // queued, not sent on the writer's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(signalled, QThread::currentThreadId());
}
