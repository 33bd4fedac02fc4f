#pragma once

#include "kheightcontrollerbase.h"
#include "settings/pooltasks.h"

#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

// The capacitive height controller on card 2 ("192.6.7.6"): one "^PRT_"
// request and reply per command through the card library, a mirror of its
// status polled every 200 ms and of its thirty settings, which the controller
// itself keeps. Lengths in mm and speeds in mm/s here, µm and µm/s on the wire.
class KHeightController : public KHeightControllerBase
{
    Q_OBJECT

public:
    static constexpr int Card = 2;
    static constexpr int statusPeriodMs = 200;
    static constexpr int statusFields = 35;
    static constexpr int settingsFields = 30;
    static constexpr int replySize = 4096;
    // CuttingInPlaceSignal: the head stands on the cutting surface.
    static constexpr int onSurfaceBit = 0x10;

    // Public for tests, which build a fresh controller per case; the program uses ins().
    explicit KHeightController(QObject *parent = nullptr);
    ~KHeightController() override;

    static KHeightController *ins();

    // Start-up: connects the status timer and the link, when the controller is configured.
    void init();
    // Shutdown, before card 1 closes: the status poll stops.
    void deInit();

    // The reply to one command; "" when not connected, on an empty text or a failed exchange.
    QString sendCmd(const QString &text);

    // The texts of the settings record for putSetting/saveSetting: "<code>;" and thirty fields.
    QString settingsText(int code) const;
    // A status received since the link opened: moveTo measures from it.
    bool statusKnown() const { return m_statusKnown; }
    // The head's height as the controller reports it now, card 2 waited
    // for; NaN when no status came. Nothing else of the status is applied.
    double heightNow();

    // The program's own flows (the job's lift and follow, homing's raise):
    // never asked of the operator's interlock, since they run while the
    // machine is busy with their own job.
    void followOn();
    void followOn(double height);
    void followOff();
    // stillOn: the flow's own look (a homing's run), judged with card 2 in hand.
    void fastUp(const std::function<bool()> &stillOn = {});
    void moveTo(double pos, double speed);
    void frogJumpAndFollowOn(int time, double maxLen, double secureLen, double followLen);
    void stopEmergency();
    void stopEmergency(bool enable);

    // An operator's move of the controller (a Z step, "回原点", "电容标定", a
    // jog) is on from its command until the status reports its end, jogStop
    // or a stop: every stop of the machine sends the controller its stop then.
    bool operatorMoveOn() const { return m_operatorMove.load() != noMove; }
    // The machine's stop, from its task once card 2's axis stops are out:
    // "4;" waiting for card 2, when the stop needs it (always), an operator's
    // move is on, or a motion went out while the stop was being counted.
    // Whatever the stop sends next (its lift) comes after it.
    void stopForStop(bool always);
    // An alarm that found nothing holding the machine: from a task, "4;" for
    // the operator's move on now (or a stop owed from before), unless a move
    // was judged after the alarm, which is not the alarm's to stop.
    void stopForAlarm();

public slots:
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE bool isConnect() const { return ConnTimeOut() > 0; }

    // The operator's entries (the dialog, the panel's Z buttons, the pendant,
    // the touch panel): each asks the job controller's interlock first and,
    // refused, sends nothing and returns false.
    bool home();
    bool capacitanceCalibration();
    bool capacitanceCalibration(bool enableProtect);
    bool operatorFollowOn();
    bool operatorFollowOff();
    bool moveStep(double pos, double speed);
    // Until jogStop.
    bool jogMove(bool isDown, int speedMode);
    bool frogJump(int time, double maxLen, double secureLen);
    bool searchEdge(double height, double sensitiveLength, double retLength);
    bool findEdge(double height, double sensitive, double pos);

    // Never refused: the stops end what moves (a held jog included); the rest
    // read the controller, keep its settings or clear its alarms. stop keeps
    // nobody waiting: with card 2 in an exchange it goes out right after it.
    void stop();
    void jogStop();
    // True when a status was read (and applied): false when card 2 was in
    // another exchange, which skips this turn, or no reply came.
    bool getStatus();
    void getSetting();
    void putSetting();
    void saveSetting();
    void resetAlarm();
    void followStop() { }
    void setFollowLevel(int) { }
    void positioningHeight(double) { }
    void resetCalibration() { }
    void keepFollowOn() { }
    void keepFollowOff() { }

private:
    // One exchange with the controller; without waitForCard it is not tried
    // (false) while card 2 is in another exchange. mayWrite, when given, is
    // asked with card 2 in hand right before the write (false: nothing sent);
    // a command that acts and was still being written when a stop was
    // counted leaves that stop its "4;" to send.
    bool exchange(const QString &text, bool waitForCard, QString *replyText,
                  const std::function<bool()> &mayWrite = {}, bool acts = false);
    // Sends a command that moves, follows or fires the head, unless the
    // emergency stop is latched (logged).
    // onWrite runs once the command is judged, right before its write.
    // raise: homing's "3;", an acting command of its flow (any other "3;" passes).
    QString sendMotion(const char *what, const QString &text, const std::function<bool()> &stillOn = {},
                       const std::function<void()> &onWrite = {}, bool raise = false);
    // The same for an operator's control, only where the interlock lets it;
    // false when refused.
    // finishField: the status field that reports the move's end (jogMoveOn:
    // until jogStop; noMove: no move to stop).
    bool operatorMotion(const char *what, const QString &text, int finishField = noMove);
    // Sends text as the operator's move ending at finishField, unless a stop
    // came since ticket was taken.
    void sendOperatorMotion(quint64 ticket, const char *what, const QString &text, int finishField);
    // asked: the number of the status request the reply answers.
    void applyStatus(const QString &reply, quint64 asked);
    void applyStatus(const QString &reply) { applyStatus(reply, m_statusAsked.load()); }
    void applySettings(const QString &reply);
    void connectAlarms();
    void onEmergencyStop();
    // "4;" once card 2's exchange under way has ended, off the caller's
    // thread, unless a move was judged since asked (the count of acting
    // commands when it was asked); onWrite runs right before its write.
    void stopAfterExchange(quint64 asked, const std::function<void()> &onWrite = {});
    void stopAfterExchange();

    // A child, so that it follows the controller onto the GUI thread from
    // whichever thread first asked for it.
    QTimer m_statusTimer {this};
    std::atomic<bool> m_statusKnown {false};
    bool m_initialised = false;
    bool m_holdsLink = false; // counted among card 2's link holders
    std::atomic<bool> m_hearsStops {false}; // onStopTask connected
    static constexpr int noMove = -1;
    static constexpr int jogMoveOn = -2;
    std::atomic<int> m_operatorMove {noMove};
    std::atomic<quint64> m_statusAsked {0}; // status requests begun
    // The first status request begun after the move's command: only it can report its end.
    std::atomic<quint64> m_moveFrom {0};
    settingsstore::PoolTasks m_stopTasks; // stops waiting for card 2's exchange to end
    std::atomic<bool> m_stopOwed {false}; // a motion written while a stop was counted
    std::atomic<quint64> m_actsJudged {0}; // acting commands judged and written so far
};
