/*
 * Provides three QObjects that take the place of the warning service, the job controller and the
 * motion manager. Tests put state into their properties, and documents bound to them follow
 * through the notify signals. Calls coming back from the documents are mostly recorded in lists,
 * in order, and change no state. Two parts do react: the warning object answers its own questions,
 * and the cutter keeps a single held action.
 */
#pragma once

// Stand-ins of services whose subsystems are not built yet, with just what the
// main window's documents use of them, so that the window's reactions to them
// can be tested.

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QThread>

#include <atomic>

// A question passes from waitSelect through a signal to whatever shows it, and comes back through
// one of the showMessageBox slots, which answers at once. The waiting caller and the answering
// thread share only the atomics.
class StandInWarning : public QObject
{
    Q_OBJECT

public:
    // The values equal QMessageBox's Ok, Yes|No and Yes: 81920 is 16384 + 65536.
    static constexpr int ok = 1024;
    static constexpr int yesNo = 81920;
    static constexpr int yes = 16384;

    // As the warning service asks from any thread: emits the question and
    // sleeps in 50 ms steps until the interface has answered.
    int waitSelect(int buttons, const QString &text)
    {
        // Cleared before the signal goes out, because a direct connection answers inside the emit.
        // Clearing it afterwards would wipe that answer and the loop below would not end.
        m_answered = false;
        if (buttons == ok)
            emit notifyBoxYes(text);
        else if (buttons == yesNo)
            emit notifyBoxYesNo(text);
        else
            return 0;
        // There is no time limit, so a slot that answers must be connected, and the thread that
        // runs it must be free to process events while this one sleeps.
        while (!m_answered)
            QThread::msleep(50);
        // Gives 1024 after an ok question and 16384 after a yes/no question; other button values
        // have already returned 0 without asking.
        return m_ret;
    }

    QStringList asked; // GUI thread only
    QStringList notices;
    std::atomic<bool> answeredOnGuiThread {false};

public slots:
    void showMessageBoxYes(const QString &text) { answer(text, ok); }
    // Agrees to each yes/no question; a "no" cannot be produced here.
    void showMessageBoxYesNo(const QString &text) { answer(text, yes); }
    // A notice is only noted. It does not go through answer(), so it cannot end a pending
    // waitSelect.
    void showNoticeMessage(const QString &text) { notices << text; }

signals:
    void notifyBoxYes(const QString &text);
    void notifyBoxYesNo(const QString &text);

private:
    void answer(const QString &text, int button)
    {
        asked << text;
        // thread() is the thread this object belongs to, so the flag is true only if the slot ran
        // there and not in the asking worker.
        answeredOnGuiThread = QThread::currentThread() == thread();
        // The result is stored before the flag, since the waiting thread reads m_ret as soon as it
        // sees m_answered.
        m_ret = button;
        m_answered = true;
    }

    std::atomic<bool> m_answered {false};
    std::atomic<int> m_ret {0};
};

// The job controller: the state the window and its panels read, and the
// operations of the machine panel, which it lists as they are called.
class StandInCutter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int userPermission MEMBER userPermission NOTIFY changed)
    Q_PROPERTY(bool isRunning MEMBER isRunning NOTIFY changed)
    Q_PROPERTY(bool setUserPermission MEMBER setUserPermission NOTIFY changed)
    Q_PROPERTY(QString fileUrl MEMBER fileUrl NOTIFY changed)
    Q_PROPERTY(bool displayWarning MEMBER displayWarning NOTIFY displayWarningChanged)
    Q_PROPERTY(QString warnInformation MEMBER warnInformation NOTIFY changed)
    Q_PROPERTY(bool isPaused MEMBER isPaused NOTIFY changed)
    Q_PROPERTY(QString cuttingMode MEMBER cuttingMode NOTIFY changed)
    Q_PROPERTY(QString customerName MEMBER customerName NOTIFY changed)
    Q_PROPERTY(QString verType MEMBER verType NOTIFY changed)
    Q_PROPERTY(bool handleStepEneble MEMBER handleStepEneble NOTIFY changed)
    Q_PROPERTY(double handleStepValue MEMBER handleStepValue NOTIFY handleStepValueChanged)
    Q_PROPERTY(bool xJogReverse MEMBER xJogReverse NOTIFY changed)
    Q_PROPERTY(bool yJogReverse MEMBER yJogReverse NOTIFY changed)
    Q_PROPERTY(bool zJogReverse MEMBER zJogReverse NOTIFY changed)
    Q_PROPERTY(bool wJogReverse MEMBER wJogReverse NOTIFY changed)
    Q_PROPERTY(bool existHeightControl MEMBER existHeightControl NOTIFY changed)
    Q_PROPERTY(bool isHandleStretch MEMBER isHandleStretch NOTIFY changed)
    Q_PROPERTY(QPointF startRectangle MEMBER startRectangle NOTIFY changed)
    Q_PROPERTY(QPointF endRectangle MEMBER endRectangle NOTIFY changed)
    Q_PROPERTY(QString machineBusy MEMBER machineBusy NOTIFY changed)
    Q_PROPERTY(QString heldAction MEMBER heldAction NOTIFY changed)

public:
    bool displayWarning = false;
    QString warnInformation;
    int userPermission = 0;
    bool isRunning = false;
    bool setUserPermission = false;
    QString fileUrl;
    bool isPaused = false;
    QString cuttingMode = QStringLiteral("idle");
    QString customerName;
    QString verType;
    bool handleStepEneble = false;
    double handleStepValue = 5.0; // mm
    bool xJogReverse = false;
    bool yJogReverse = false;
    bool zJogReverse = false;
    bool wJogReverse = false;
    bool existHeightControl = false;
    bool isHandleStretch = false;
    // Both corners start at the same point, so the rectangle has no extent until a test sets one.
    QPointF startRectangle {1, 1};
    QPointF endRectangle {1, 1};
    QString machineBusy;
    QString heldAction;
    QStringList calls;

    // Assigning a member directly in C++ emits nothing, so bound documents would keep the old
    // value. The name must be a declared property: for another name setProperty creates a dynamic
    // property and leaves the members alone.
    void set(const char *name, const QVariant &value)
    {
        setProperty(name, value);
        // Emitted even if the value was equal, or if the property has a notify signal of its own.
        // A changed property that notifies through changed() therefore signals twice.
        emit changed();
    }

public slots:
    // These operations note their name and nothing else: isRunning and isPaused stay as they are
    // until a test sets them.
    void begineCut() { calls << QStringLiteral("begineCut"); }
    void resume() { calls << QStringLiteral("resume"); }
    void pause() { calls << QStringLiteral("pause"); }
    void stop() { calls << QStringLiteral("stop"); }
    void searchHome() { calls << QStringLiteral("searchHome"); }
    void runTrack() { calls << QStringLiteral("runTrack"); }
    void runBorder() { calls << QStringLiteral("runBorder"); }
    void simulate() { calls << QStringLiteral("simulate"); }
    void refreshLayer() { calls << QStringLiteral("refreshLayer"); }
    void jogHandleStep(double length, int direction, int axis)
    {
        // Length, direction and axis are filled in that order: 0.5, 1 and 2 are listed as
        // "jogHandleStep(0.5,1,2)".
        calls << QStringLiteral("jogHandleStep(%1,%2,%3)").arg(length).arg(direction).arg(axis);
    }
    void buttonOpen_Closelaser(bool on) { calls << QStringLiteral("laser(%1)").arg(on ? "on" : "off"); }
    // The interlock's holds: granted while nothing else is held.
    bool beginHeldAction(const QString &what)
    {
        // One action is held at a time. With "点动" held, a second request for "点动" is granted and a
        // different name gets false, leaving the hold unchanged.
        if (!heldAction.isEmpty() && heldAction != what)
            return false;
        heldAction = what;
        // The busy text is derived from the held name: "点动" gives "点动中".
        machineBusy = what + QStringLiteral("中");
        emit changed();
        return true;
    }
    // A jog uses the same single hold as other actions, so the two exclude each other.
    bool beginHeldJog(const QString &hold) { return beginHeldAction(hold); }
    void endHeldAction(const QString &what)
    {
        // Only the holder's own name releases; a late end from another action is ignored. Holds
        // are not counted, so one end is enough after repeated begins.
        if (heldAction != what)
            return;
        heldAction.clear();
        machineBusy.clear();
        emit changed();
    }

signals:
    void changed();
    void displayWarningChanged();
    void handleStepValueChanged();
};

// Position, homing and output state come from the test, while pin writes, stops and command texts
// are only listed.
class StandInMotionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool homing MEMBER homing NOTIFY changed)
    Q_PROPERTY(double currentX MEMBER currentX NOTIFY changed)
    Q_PROPERTY(double currentY MEMBER currentY NOTIFY changed)
    Q_PROPERTY(double currentZ MEMBER currentZ NOTIFY changed)
    Q_PROPERTY(int outputState MEMBER outputState NOTIFY changed)

public:
    bool homing = false;
    int outputState = 0;
    double currentX = 12.34567; // mm
    double currentY = -5.0; // mm
    double currentZ = 0.5; // mm
    QStringList commands;
    QList<QPair<int, bool>> pins; // output pin writes, in order
    int axisPosSignals = 0;
    QStringList stops; // axes stopped, in order

    void set(const char *name, const QVariant &value)
    {
        setProperty(name, value);
        emit changed();
    }

    Q_INVOKABLE void getMccResponse(const QString &text) { commands << text; }
    // The write is recorded but outputState does not follow it; a test that needs the new state
    // shown must set it.
    Q_INVOKABLE void setOutputPinState(int pin, bool isOn) { pins.append({pin, isOn}); }
    Q_INVOKABLE void stopMoving(int axis) { stops << QStringLiteral("stopMoving(%1)").arg(axis); }

signals:
    void changed();
    void axisPosChanged();
};
