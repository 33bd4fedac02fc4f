// The facade as QML sees it: "addNewFunction" with its properties in table
// order, element writes of per-layer copies, and writes from other threads.
#include "facadetesting.h"
#include "sourcetree.h"
#include "waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// The property names of the facade's table, in table order.
QStringList tableOrder()
{
    // The table is read from the source tree, so a row added, moved or renamed there without the
    // matching change in the class fails the order test below.
    QFile file(sourceTreePath(QStringLiteral("settings/tables/kaddnewfunction.table")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList names;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char('@')))
            continue;
        // Only the first word of a row counts. Runs of spaces act as one separator, and the line
        // is already trimmed and not empty, so the name can't come out empty.
        names << line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    return names;
}


class QmlFacade
{
public:
    // The body becomes the inside of a QtObject. Its bindings and its Component.onCompleted run
    // inside create(), so a test can check their effects as soon as the constructor returns.
    explicit QmlFacade(const QByteArray &body)
    {
        // The name must be in the root context before create(), because the body's bindings and
        // handlers look it up while the object is being built.
        m_engine.rootContext()->setContextProperty(QStringLiteral("addNewFunction"), KAddNewFunction::ins());
        QQmlComponent component(&m_engine);
        component.setData("import QtQml 2.15\nQtObject {\n" + body + "\n}", QUrl());
        m_object.reset(component.create());
        EXPECT_TRUE(m_object) << qPrintable(component.errorString());
    }
    // A body that failed to compile has already failed the test in the constructor. Here it only
    // yields an invalid QVariant, which converts to 0 or an empty list.
    QVariant get(const char *name) const { return m_object ? m_object->property(name) : QVariant(); }
    QObject *object() const { return m_object.get(); }

private:
    // Declared before the object on purpose: members are destroyed in reverse order, so the object
    // goes while its engine still exists.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_object;
};

} // namespace

TEST_F(FacadeTest, qmlSeesThePropertiesInTableOrderEachWithItsOwnSignal)
{
    const QStringList table = tableOrder();
    ASSERT_EQ(table.size(), KAddNewFunctionBase::propertyCount);

    const QMetaObject &base = KAddNewFunctionBase::staticMetaObject;
    for (int i = 0; i < table.size(); ++i) {
        // propertyOffset() skips what is inherited from QObject, so i = 0 is the first property of
        // the class itself and the first row of the table.
        const QMetaProperty property = base.property(base.propertyOffset() + i);
        ASSERT_EQ(QLatin1String(property.name()), table[i]) << "property " << i;
        // Signal i must notify property i. ChangeCounter relies on this when it turns a signal
        // index straight into a property index.
        EXPECT_EQ(property.notifySignalIndex(), base.methodOffset() + i) << property.name();
        EXPECT_EQ(QLatin1String(property.notifySignal().name()), table[i] + QLatin1String("Changed"));
    }
    // After the change signals come the facade's own two.
    const QMetaObject &facadeMeta = KAddNewFunction::staticMetaObject;
    // The meta-object lists a class's signals before its slots and invokable methods, so the first
    // two own methods are its first two declared signals.
    EXPECT_EQ(facadeMeta.method(facadeMeta.methodOffset()).name(), QByteArray("notifyDrawGroup"));
    EXPECT_EQ(facadeMeta.method(facadeMeta.methodOffset() + 1).name(), QByteArray("notifyEditPointChange"));

    // QML lists them in that order among the object's members.
    QmlFacade qml("property var names: []\n"
                  "Component.onCompleted: { var out = [];"
                  " for (var key in addNewFunction) {"
                  "   if (typeof addNewFunction[key] !== 'function') out.push(key); }"
                  " names = out; }");
    QStringList seen = qml.get("names").toStringList();
    // objectName comes from QObject and has no row in the table.
    seen.removeAll(QStringLiteral("objectName"));
    EXPECT_EQ(seen, table);
}

TEST_F(FacadeTest, qmlWriteOfOneLayerEntrySignalsOnceOrNotAtAll)
{
    // Both lists are set before the counter exists, so these writes aren't counted.
    facade()->set_lineSpeedT(QList<double> {10, 20, 30, 40});
    facade()->set_noCutterT(QList<bool> {false, false, false});
    ChangeCounter counter(facade());
    // The counter's keys start at 0 for the first property of the base class, while
    // indexOfProperty() also counts the inherited ones. The offset is therefore taken off.
    const int lineSpeedT = KAddNewFunctionBase::staticMetaObject.indexOfProperty("lineSpeedT") -
        KAddNewFunctionBase::staticMetaObject.propertyOffset();
    const int noCutterT = KAddNewFunctionBase::staticMetaObject.indexOfProperty("noCutterT") -
        KAddNewFunctionBase::staticMetaObject.propertyOffset();

    // An element write in QML reads the list, changes the entry and hands the whole list back to
    // the setter. With 30 already at index 2 the list is equal, so no signal may come.
    QmlFacade unchanged("Component.onCompleted: { addNewFunction.lineSpeedT[2] = 30;"
                        " addNewFunction.noCutterT[1] = false; }");
    EXPECT_EQ(counter.total(), 0) << qPrintable(counter.fired());

    QmlFacade changed("Component.onCompleted: { addNewFunction.lineSpeedT[2] = 35;"
                      " addNewFunction.noCutterT[1] = true; }");
    EXPECT_EQ(counter.count(lineSpeedT), 1);
    EXPECT_EQ(counter.count(noCutterT), 1);
    // A total of 2 shows that no other property signalled along with the two written.
    EXPECT_EQ(counter.total(), 2) << qPrintable(counter.fired());
    EXPECT_EQ(facade()->lineSpeedT(), (QList<double> {10, 20, 35, 40}));
    EXPECT_EQ(facade()->noCutterT(), (QList<bool> {false, true, false}));
}

TEST_F(FacadeTest, writeOnAWorkerThreadReachesAQmlBindingOnTheGuiThread)
{
    QmlFacade qml("property int group: addNewFunction.currentCutGP\n"
                  "property real focus: addNewFunction.currentFocusHeight\n"
                  "property int points: addNewFunction.theoryNew.length");
    ASSERT_EQ(qml.get("group").toInt(), 0);
    std::thread job([] {
        KAddNewFunction::ins()->set_currentCutGP(17);
        KAddNewFunction::ins()->set_currentFocusHeight(-2.5);
        KAddNewFunction::ins()->set_theoryNew(QList<QPointF> {{1, 2}, {3, 4}});
    });
    // The join proves only that the setters have returned. The bindings belong to this thread and
    // may update later, so each one is waited for.
    job.join();
    EXPECT_TRUE(waitFor([&] { return qml.get("group").toInt() == 17; }));
    EXPECT_TRUE(waitFor([&] { return qml.get("focus").toDouble() == -2.5; }));
    EXPECT_TRUE(waitFor([&] { return qml.get("points").toInt() == 2; }));
}

// A reader on another thread (the job thread, a vision task) sees whole lists
// and values, each of them old or new, while the GUI thread writes.
TEST_F(FacadeTest, readerThreadSeesWholeValuesWhileTheGuiThreadWrites)
{
    // The lists differ in length and in every point, so a mixture of the two equals neither and is
    // counted as torn.
    const QList<QPointF> first {{1, 1}, {2, 2}};
    const QList<QPointF> second {{5, 5}, {6, 6}, {7, 7}};
    facade()->set_theoryNew(first);
    facade()->set_currentCutGP(1);

    // Each thread adds one and spins until it reads 2, so neither starts its loop before the other
    // is running.
    std::atomic<int> ready {0};
    std::atomic<bool> stop {false};
    std::atomic<int> sawFirst {0}, sawSecond {0}, sawGroup1 {0}, sawGroup2 {0}, torn {0};
    std::thread reader([&] {
        ++ready;
        while (ready.load() < 2) { }
        while (!stop.load()) {
            const QList<QPointF> points = KAddNewFunction::ins()->theoryNew();
            // The conditional picks one of the three atomics and the increment applies to it. A
            // list equal to neither written state lands in torn.
            ++(points == first ? sawFirst : points == second ? sawSecond : torn);
            const int group = KAddNewFunction::ins()->currentCutGP();
            ++(group == 1 ? sawGroup1 : group == 2 ? sawGroup2 : torn);
        }
    });
    ++ready;
    while (ready.load() < 2) { }
    // Writes go on until the reader has seen every state, so that the two overlapped.
    QElapsedTimer timer;
    timer.start();
    // i = 0 writes the second list and group 2, i = 1 the first list and group 1, and so on. If
    // the time limit ends the loop, a state never seen fails its check below.
    for (int i = 0; !(sawFirst && sawSecond && sawGroup1 && sawGroup2) && timer.elapsed() < hangGuardMs; ++i) {
        facade()->set_theoryNew(i % 2 ? first : second);
        facade()->set_currentCutGP(i % 2 ? 1 : 2);
    }
    // The reader leaves its loop only on this flag, so it must be set before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GT(sawGroup1, 0);
    EXPECT_GT(sawGroup2, 0);
}
