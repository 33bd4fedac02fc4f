#pragma once

#include "kiochangedellbase.h"

#include <QTimer>

#include <array>

class KMotionManager;

// The machine's reactions to the sixteen general inputs of card 1 (start and
// stop buttons, emergency stop, safety door, vacuum, light curtain, chiller,
// laser and leak alarms, the vacuum-time check, two long presses) and the
// three signal lamps. It reads the input word that the main motion manager
// polls; a 20 ms tick on the GUI thread runs one poll. Every reaction fires
// once per settled level: after the level has held for two further polls.
// While card 1's link is lost nothing acts and every level stays as it was,
// so an emergency stop is never cleared from an unknown state.
class KIoChangeDell : public KIoChangeDellBase
{
    Q_OBJECT

public:
    static constexpr int threshold = 2; // further polls a level must hold
    static constexpr int counterLimit = 100;
    static constexpr int longPressPolls = 20;
    static constexpr int tickMs = 20;

    static KIoChangeDell *ins();

    // The 20 ms tick on the GUI thread; the shell starts it once the services are up.
    void startTick();
    void stopTick();
    bool ticking() const { return m_tick.isActive(); }

public slots:
    // One poll of all inputs, the long presses and the lamps.
    void dellIoFunction();
    void pin_0_IoFunction(bool pinState);
    void pin_1_IoFunction(bool pinState);
    void pin_2_IoFunction(bool pinState);
    void pin_3_IoFunction(bool pinState);
    void pin_6_IoFunction(bool pinState);
    void pin_7_IoFunction(bool pinState);
    void pin_8_IoFunction(bool pinState);
    void pin_9_IoFunction(bool pinState);
    void pin_10_IoFunction(bool pinState);
    void pin_11_IoFunction(bool pinState);
    void pin_12_IoFunction(bool pinState);
    void pin_13_IoFunction(bool pinState);
    void pin_14_IoFunction(bool pinState);
    void pin_15_IoFunction(bool pinState);
    // The second safety-door handler ("dolvemar" only).
    void pin_0_6_IoFunction(bool pinState);
    void pin3_EnterLong();
    void pin4_EnterLong();
    void lampChange();
    // The filter rule on caller-held values: true when the level has held
    // for threshold further polls.
    bool ioFiltering(bool curState, bool lastState, int &keepCount);

private:
    KIoChangeDell();

    // A handler's step of the filter: once at the threshold, held from it on.
    struct Settled
    {
        bool once = false;
        bool held = false;
    };
    enum Handler { H1, H2, H6, H7, H8, H9, H10, H11, H12, H13, H14, H15, H0_6, HandlerCount };
    Settled settle(Handler handler, bool level, bool last);

    void pauseJob();
    void clearWarning();
    // A settled alarm input: high sets its pause flag, pauses and beeps the
    // warning text; low clears the flag and the warning.
    void alarmInput(const Settled &step, bool level, void (KIoChangeDellBase::*flag)(bool), const char *text);
    // Once settled: high beeps the warning text, low clears the warning.
    void beepingWarning(const Settled &step, bool level, const char *text);
    void vacuumTimeCheck(const Settled &step, bool level);
    // Input 7 high, its kills sent: the stop, the customer's outputs and "急停报警".
    void reactToEmergencyStop(KMotionManager *card);
    void longPress(int pin, int &counter, void (KIoChangeDellBase::*flag)(bool));
    void plcAlarmOutputs();

    std::array<int, HandlerCount> m_counters {};
    quint64 m_estopPressesSeen = 0; // the card's emergency-stop presses this tick reacted to
    int m_pin3Count = 0;
    int m_pin4Count = 0;
    QTimer m_tick;
};
