#pragma once

// The machine states in which the drawing waits, entered on the started
// program as the operator enters them: a job cutting (started with the
// panel's "开始"), the exchange table's automation and the vision dialog's
// identification waiting for the hand to centre a mark; the way back to an
// idle machine with an empty drawing; and the drawing as an edit changes it.
#include "circlemarks.h"
#include "machinestop.h"
#include "startedwindow.h"

#include "devices/kdualplatform.h"
#include "document/entityrecord.h"
#include "document/kdocument.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "vision/cprojection.h"
#include "vision/koutcprojection.h"
#include "vision/kvisionview.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <string>

namespace started {

// The flags that are no edit: the selection, the cached path, a job's cut bits.
constexpr quint32 notEdits = KEntity::Selected | KEntity::PathDirty | KEntity::AlreadyCut;

inline QJsonObject withoutNonEdits(QJsonObject record)
{
    record.insert("s", qint64(quint32(record.value("s").toVariant().toLongLong()) & ~notEdits));
    const QJsonValue d = record.value("d");
    if (d.isArray()) {
        QJsonArray members;
        for (const QJsonValue &m : d.toArray())
            members.append(m.isObject() ? QJsonValue(withoutNonEdits(m.toObject())) : m);
        record.insert("d", members);
    }
    return record;
}

// The drawing as an edit changes it: every shape with its data, flags,
// group, mark name, craft and cut order; the undo stack's position; the
// marks' drawing positions and their bound models.
inline std::string drawingState()
{
    QStringList shapes;
    for (const KEntityPtr &e : KDocument::ins()->entities()) {
        QJsonObject r = withoutNonEdits(entityToJson(e));
        r.insert("order", e->cutOrder.load());
        shapes << QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
    }
    shapes.sort();
    const KActionDispatch *stack = KActionDispatch::ins();
    QString marks;
    for (const QPointF &p : KAddNewFunction::ins()->theoryNew())
        marks += QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    QString models;
    for (int m : KAddNewFunction::ins()->modelNumb())
        models += QString::number(m) + QLatin1Char(' ');
    return QStringLiteral("%1\n| undo %2/%3 | marks %4 | models %5")
        .arg(shapes.join('\n'))
        .arg(stack->index())
        .arg(stack->count())
        .arg(marks, models)
        .toStdString();
}

// The lines of the drawing's state that one of the two has alone, marked
// - (before) and + (after); empty when they agree.
inline std::string changes(const std::string &before, const std::string &after)
{
    const QStringList was = QString::fromStdString(before).split('\n');
    const QStringList is = QString::fromStdString(after).split('\n');
    QString out;
    for (const QString &line : was)
        if (!is.contains(line))
            out += QStringLiteral("\n- ") + line;
    for (const QString &line : is)
        if (!was.contains(line))
            out += QStringLiteral("\n+ ") + line;
    return out.toStdString();
}

class EditStates : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&notice());
    }
    void TearDown() override
    {
        leaveStates();
        KOperatorNotice::install(m_shellNotice);
        StartedWindow::TearDown();
    }

    // The boxes' answers; a test may install a notice of its own kind.
    virtual HandNotice &notice() { return m_notice; }

    // Ends whatever runs and empties the drawing, its marks and the undo
    // stack; the operator at level 1.
    void leaveStates()
    {
        KCutter *cutter = KCutter::ins();
        if (cutter->isRunning() || KDualPlatform::ins()->isRunning() || KVisionView::ins()->isAutoMarkLoc())
            cutter->stop();
        EXPECT_TRUE(waitFor([cutter] {
            return machineFree() && !cutter->jobThreadRunning() &&
                !KDualPlatform::ins()->QThread::isRunning() && !KVisionView::ins()->isAutoMarkLoc();
        })) << qPrintable(cutter->machineBusy());
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
        notice().handAnswer = false;
        for (QQuickWindow *w : m_opened)
            QMetaObject::invokeMethod(w, "closeWindow");
        m_opened.clear();
        KActionDispatch::ins()->set_currentOperation(QStringLiteral("select"));
        KDocument::ins()->clear();
        KActionDispatch::ins()->clear();
        KAddNewFunction::ins()->resetMarkDisplay();
        useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
        KVisionView::ins()->set_useAutoResult(false);
        KOutCProjection::ins()->clearJection();
        KCutter::ins()->set_userPermission(1);
    }

    // A job cutting the drawing, started with the panel's "开始"; each
    // program line keeps the card lineUs a moment, so that the job lasts.
    void startCutting(int lineUs)
    {
        mccsim_fault_latency(1, MCCSIM_CLASS_P, lineUs, 0, 1);
        const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
        click(control(loaded(QStringLiteral("rightPanel")), "startButton"));
        ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; }));
        ASSERT_TRUE(KCutter::ins()->isRunning());
    }

    // A job of a drawing with marks cuts their group 1 by the last
    // identification's result: here the sheet lies where the drawing puts it.
    void placedAsDrawn()
    {
        KVisionView::ins()->set_useAutoResult(true);
        const QPointF square[4] = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)};
        auto identity = QSharedPointer<CProjection>::create();
        ASSERT_EQ(identity->calculate(4, square, square, 0.1, 64), CProjection::Ok);
        KOutCProjection::ins()->setJection(1, identity);
    }

    void startAutomation()
    {
        KDualPlatform *table = KDualPlatform::ins();
        table->start();
        ASSERT_TRUE(waitFor([table] { return table->isRunning(); }));
    }

    // The vision dialog's identification of a mark the camera misses,
    // waiting for the operator to centre it by hand.
    void identifyByHand()
    {
        notice().handAnswer = true;
        click(control(openDialog("VisionDialog.qml"), "visionAutoIdentify"));
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->handAlignment(); }));
    }

    // The operator back in the main window (a dialog took the focus), and the
    // canvas showing the drawing at 5 pixels per mm.
    void backToTheCanvas()
    {
        m_window->requestActivate();
        ASSERT_TRUE(waitFor([this] { return m_window->isActive(); }));
        settle(20);
        KDrawingView *view = KDrawingView::ins();
        view->set_factor(5);
        view->set_offset(QPointF(100, 220));
        emit view->notifyUpdate();
        settle(20);
    }

private:
    HandNotice m_notice;
    KOperatorNotice *m_shellNotice = nullptr;
};

} // namespace started
