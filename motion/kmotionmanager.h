#pragma once

#include "kmotionmanagerbase.h"
#include "motion/kmcclibrary.h"
#include "motion/kpollloop.h"

#include <QByteArray>
#include <QMutex>
#include <QPointF>
#include <QString>

#include <atomic>

// The client of motion card 1: every service that drives the main card goes
// through it. Its thread defines and enables the motors, then polls the motor
// states and the six input and output words every 20 ms into the properties
// (signals only on change). Slots run on the caller's thread; the binding's
// lock keeps each command with its reply. Under the emergency stop the gate
// of kestopgate.h refuses what enables, moves or fires.
class KMotionManager : public KMotionManagerBase
{
    Q_OBJECT

public:
    static constexpr int Card = 1;
    static constexpr int Motors = 12; // numbered 1 .. 12
    static constexpr int PollPeriodMs = 20; // sleep between two poll cycles
    static constexpr int CloseWaitMs = 3000; // the longest closeDevice waits for the poll loop
    static constexpr const char *Address = "192.6.6.6";
    static constexpr int OpenTimeoutMs = 5000;

    static KMotionManager *ins();

    // Starts the poll thread; nothing when it already runs.
    void startThread();
    // Stops the poll and leaves the card safe: buffer and PWM closed, motors
    // killed, the link closed. Waits for the poll loop only while it runs, at
    // most CloseWaitMs; a second call returns at once. With lockTimeoutMs >= 0
    // (the crash path) no command waits longer than that for the binding.
    // laserOff: the source's own off that the card relays ("FLC PA,0"), after both PWM outputs.
    void closeDevice(int lockTimeoutMs = -1, const QStringList &laserOff = {});

    // Links card 1 at the address without the thread (tests, tools); the
    // card's latch follows the result.
    bool openCard(const QString &ip, int timeoutMs);
    void closeCard();
    bool linked() const { return m_card.linked(); }
    // Card 1's link-lost latch; the poll thread sets it from its open result.
    bool linkLost() const { return m_card.linkLost(); }
    void setLinkLost(bool lost) { m_card.setLinkLost(lost); }
    // A card that lost its link may still listen: one try each of "close
    // buffer", "SPWM CLOSE" and "SPWM2 CLOSE", past the latch.
    void laserOffThroughLatch();
    // The poll loop is running.
    bool polling() const { return m_loop.running(); }
    // Poll cycles whose motor words are stored so far; a cycle counts as news
    // of a command only when it began after the command was sent.
    quint64 motorPolls() const { return m_motorPolls.load(); }

    // The emergency stop on input 7: the stop flag and the kills "#0K" ..
    // "#12K", sent once a press, by whichever of the poll (once the input has
    // settled high) and the window's input tick comes first; the poll's so
    // that the kills never wait for the window's thread. True when this call sent them.
    static constexpr int EmergencyStopInput = 7;
    bool emergencyKills();
    // The input tick saw input 7 settle low: the next press kills again.
    void emergencyReleased() { m_estopKilled = false; }
    // Presses of the emergency stop whose kills went out so far.
    quint64 emergencyPresses() const { return m_estopPresses.load(); }

public slots:
    // One on-line command and its reply; "" when the gate refused it or the
    // card did not answer.
    QString getResponse(const QString &cmd);
    // One motion-program line, without reply; none while stopFlag is set.
    void sendLine(const QString &cmd);
    // The operator's console: bypasses the gate, but only for a user with
    // permission while nothing runs (consolerule.h).
    QString getMccResponse(const QString &cmd);
    // Lines still waiting in the card's buffer ("PR"); 0 without a number.
    int getBufferCount();

    void activation();
    void moveTo(int axis, double position); // units
    // The operator's "移到" (position fields, array base, ranging points):
    // moveTo where the job controller's interlock lets it; false, logged,
    // when the machine is busy. It holds the machine until the axis rests.
    // The program's flows call moveTo.
    bool operatorMoveTo(int axis, double position); // units
    void moveStep(int axis, double step); // units, relative
    void moveToXY(QPointF xy);
    void moveToPositivelimit(int axis);
    void moveToNegativelimit(int axis);
    void moveToPositivelimit(int axis, int speed);
    void moveToNegativelimit(int axis, int speed);
    void stopMoving(int axis);
    QString getMotorInfo(int axis);

    int getInputState();
    int getOutputState();
    int getExInputState();
    int getExOutputState();
    int getExInputStateH();
    int getExOutputStateH();
    bool getInputPinState(int pin);
    bool getOutputPinState(int pin);
    bool getExInputPinState(int pin);
    bool getExOutputPinState(int pin);
    bool getExInputPinStateH(int pin);
    bool getExOutputPinStateH(int pin);
    void setOutputState(int state);
    void setExOutputState(int state);
    void setExOutputStateH(int state);
    void setOutputPinState(int pin, bool isOn);
    void setExOutputPinState(int pin, bool isOn);
    void setExOutputPinStateH(int pin, bool isOn);
    // The IO dialogs' output lamps: that one bit of the word the card holds
    // now inverted, so that an output switched since the last poll stays.
    void invertOutputPin(int pin);
    void invertExOutputPin(int pin);
    int ioReversBit(int ioValue);

    void getState_axisPos();
    QPointF realCurrentXY(); // units, coordinate system 1
    void fileDownload(const QString &filename);
    void fileUpload(const QString &filename, int mode);
    QByteArray getDiffMeasure();

signals:
    void notifyCutterPosition(QPointF point);
    void notifyMoterStateSet(QList<int> state);
    void notifyAxisPosSet(QList<double> pos);
    void notifyAxisRealSpeedSet(QList<double> speed);
    void notifyAxisThoerySpeedSet(QList<double> speed);
    // A poll cycle stored the motor words (on the poll thread).
    void motorsPolled();

protected:
    void run() override;

private:
    KMotionManager();

    struct OutputWord;
    void pollCycle();
    // False when the card gave no word: nothing is stored.
    bool pollWord(const char *query, void (KMotionManager::*store)(int), bool inverted);
    // The poll's own filter of input 7, as the input tick filters it.
    void watchEmergencyStop(int inputs);
    void setMoveSpeed(int axis);
    bool acceptAxis(const char *slot, int axis) const;
    QString send(const QString &cmd, int lockTimeoutMs);
    // send's two gates, the emergency stop's and the job's: false when one kept cmd back.
    bool sendThroughGates(const QString &cmd, int lockTimeoutMs, QString &reply);
    void writePin(OutputWord &word, int pin, bool isOn);
    // Under the word's lock: the word as the card holds it now, with bit pin
    // made change(word, bit), written through the word's slot.
    template<typename Change>
    void changePin(OutputWord &word, int pin, Change change);
    // currentX/Y/Z from axisPos, and the machine mark when X or Y moved.
    void followAxisPos();

    KMccLibrary m_card;
    KPollLoop m_loop;
    std::atomic<quint64> m_motorPolls {0};
    std::atomic<bool> m_estopKilled {false}; // this press's kills went out; cleared once released
    std::atomic<quint64> m_estopPresses {0};
    bool m_estopLevel = false; // poll thread only: input 7 at the last poll
    int m_estopPolls = 0; // poll thread only: further polls at that level
    QMutex m_markMutex;
    QPointF m_lastMark;
    bool m_markSent = false;

    // One lock per output word, held from its read to its write; the word is
    // written through its slot.
    struct OutputWord
    {
        OutputWord(const char *q, void (KMotionManager::*w)(int))
            : query(q)
            , write(w)
        { }
        const char *query;
        void (KMotionManager::*write)(int);
        QMutex mutex;
    };
    OutputWord m_general {"*GPOUT1", &KMotionManager::setOutputState};
    OutputWord m_extended {"*L32EXOUT1", &KMotionManager::setExOutputState};
    OutputWord m_extendedH {"*H24EXOUT1", &KMotionManager::setExOutputStateH};
};
