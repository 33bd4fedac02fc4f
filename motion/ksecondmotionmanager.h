#pragma once

#include "ksecondmotionmanagerbase.h"
#include "motion/kmcclibrary.h"
#include "motion/kpollloop.h"

#include <QMutex>
#include <QString>

#include <atomic>

// The client of motion card 2 and its auxiliary axes (table Z axes, camera
// slides, rotary axes). Its thread runs, and its settings file
// "SecondMotionManager.json" is read, only on machines with more than one
// card; it then polls the motor states, positions and the general words of
// card 2 every 20 ms. The emergency-stop gate applies to card 2 as to card 1.
class KSecondMotionManager : public KSecondMotionManagerBase
{
    Q_OBJECT

public:
    static constexpr int Card = 2;
    static constexpr int Motors = 12;
    static constexpr int PollPeriodMs = 20;
    static constexpr int CloseWaitMs = 3000;
    static constexpr const char *Address = "192.6.7.6";
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr const char *FileName = "SecondMotionManager.json";

    static KSecondMotionManager *ins();

    // With boardCardNumb > 1: reads the settings file, then starts the thread.
    void startThread();
    // Stops the poll and leaves card 2 safe (buffer of card 1 closed through
    // the job controller, PWM closed, motors killed), then closes card 2;
    // waits for the poll loop as card 1 does. A second call returns at once.
    void closeDevice(int lockTimeoutMs = -1);

    void loadSetup();
    bool saveSetup();

    // Card 2's link-lost latch; the poll thread clears it when its card opens.
    bool linkLost() const { return m_card.linkLost(); }
    void setLinkLost(bool lost) { m_card.setLinkLost(lost); }
    bool polling() const { return m_loop.running(); }

    // A command of a flow with a look of its own (a homing step and its run):
    // the look is judged with the stop's, with card 2 in hand.
    QString sendWhile(const QString &cmd, const std::function<bool()> &stillOn);

public slots:
    QString second_getResponse(const QString &cmd);
    QString second_getMccResponse(const QString &cmd);
    void second_setUp();
    void sencond_activation();
    void second_moveTo(int axis, double position); // units
    void second_moveStep(int axis, double step); // units, from the last polled position
    void second_stopMoving(int axis);
    QString second_getMotorInfo(int axis);
    int second_getInputState();
    int second_getOutputState();
    int second_getExInputState();
    int second_getExOutputState();
    bool second_getInputPinState(int pin);
    void second_setOutputState(int state);
    void second_setOutputPinState(int pin, bool isOn);
    // The IO dialog's card-2 output lamps: that one bit of the word the card
    // holds now inverted, so that an output switched since the last poll stays.
    void second_invertOutputPin(int pin);
    void second_setExOutputState(int state);
    void second_fileDownload(const QString &filename);
    // One poll cycle now, without the sleep.
    void getMotionStates();

protected:
    void run() override;

private:
    KSecondMotionManager();

    bool acceptAxis(const char *slot, int axis) const;
    QString send(const QString &cmd, int lockTimeoutMs, const std::function<bool()> &stillOn = {});
    // Under m_outputMutex: card 2's general output word as it holds it now,
    // with bit pin made change(word, bit), written by second_setOutputState.
    template<typename Change>
    void changeOutputPin(int pin, Change change);

    KMccLibrary m_card;
    KPollLoop m_loop;
    // This manager counts among the holders of card 2's link (motion/kcardlink.h).
    std::atomic<bool> m_holdsLink {false};
    QMutex m_outputMutex; // card 2's general output word, from its read to its write
};
