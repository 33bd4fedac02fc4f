#pragma once

#include "kfocushightdebugprobase.h"

#include <QThread>

#include <atomic>

// The focus-height test: a row of short laser lines, each one Z step higher
// than the one before, cut from where the head stands on a thread of its
// own; its parameters are kept in "FocusHightDebugPro.json". A stop, the job
// controller's stop or the emergency stop ends the test before its next line.
class KFocusHightDebugPro : public KFocusHightDebugProBase
{
    Q_OBJECT

public:
    static constexpr int bufferPollMs = 20;

    // Public for tests, which build a fresh object per case; the program uses ins().
    explicit KFocusHightDebugPro(QObject *parent = nullptr);
    ~KFocusHightDebugPro() override;

    static KFocusHightDebugPro *ins();

    // What the test holds in the job controller's interlock while its thread runs.
    static const QString hold;

    // A test is running on the test thread.
    bool testRunning() const { return m_thread && m_thread->isRunning(); }
    // Waits up to timeoutMs for a running test to end; true when none runs.
    bool waitForEnd(int timeoutMs);

public slots:
    // Runs focusDell on the test thread, holding the machine until the
    // thread ends; nothing when a test runs already or the interlock refuses.
    void start();
    // ticket: the stop count the test was accepted under (JobControl::beginHeldTask);
    // its lines go out only while no stop has come since.
    void focusDell(quint64 ticket);
    // Ends the running test; with none running it touches nothing (a job's
    // laser and buffer are not its own), logged when the machine is busy.
    void stop();
    bool loadSetup();
    bool saveSetup();

private:
    bool stopRequested() const;
    // Waits until card 1's motion buffer has run empty; false on a stop.
    bool waitForBuffer();
    // Holds while the job controller's pause ("暂停", the door input) lasts,
    // before a line's move and before its cut, the laser off. False on a stop.
    bool waitWhilePaused() const;
    void finish();

    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop {false};
};
