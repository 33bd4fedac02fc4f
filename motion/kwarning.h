#pragma once

#include "settings/propertystore.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QMetaMethod;

// Operator warnings, machine alarms, the buzzer (general output 7 of card 1)
// and the blocking questions that any thread asks through the user interface.
// A warning sets the job controller's alarm and its text; its task on the
// global thread pool ends it. A question crosses to the GUI thread as a
// signal, the interface answers through a question-box slot, and the asker
// waits in 50 ms steps until btIsEnter is set, then gets the pressed button
// (also left in btRet). Askers take turns: one question is pending at a time.
class KWarning : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int btRet READ btRet WRITE set_btRet NOTIFY btRetChanged)
    Q_PROPERTY(bool btIsEnter READ btIsEnter WRITE set_btIsEnter NOTIFY btIsEnterChanged)
    Q_PROPERTY(QString warnInfo READ warnInfo WRITE set_warnInfo NOTIFY warnInfoChanged)
    Q_PROPERTY(bool isShowWarning READ isShowWarning WRITE set_isShowWarning NOTIFY isShowWarningChanged)
    Q_PROPERTY(bool isBuzzer READ isBuzzer WRITE set_isBuzzer NOTIFY isBuzzerChanged)
    Q_PROPERTY(bool isBuzzerDelay READ isBuzzerDelay WRITE set_isBuzzerDelay NOTIFY isBuzzerDelayChanged)
    Q_PROPERTY(bool isRightIo READ isRightIo WRITE set_isRightIo NOTIFY isRightIoChanged)
    Q_PROPERTY(int BuzzerDelayT READ BuzzerDelayT WRITE set_BuzzerDelayT NOTIFY BuzzerDelayTChanged)
    Q_PROPERTY(int showMessageDelayT READ showMessageDelayT WRITE set_showMessageDelayT NOTIFY
                   showMessageDelayTChanged)
    Q_PROPERTY(int pin_Numb READ pin_Numb WRITE set_pin_Numb NOTIFY pin_NumbChanged)
    Q_PROPERTY(bool current_state READ current_state WRITE set_current_state NOTIFY current_stateChanged)
    Q_PROPERTY(int keep_time READ keep_time WRITE set_keep_time NOTIFY keep_timeChanged)

public:
    // QMessageBox standard button codes of the question protocol.
    static constexpr int okButton = 0x400; // 1024
    static constexpr int yesButton = 0x4000; // 16384
    static constexpr int noButton = 0x10000; // 65536
    static constexpr int yesNoButtons = yesButton | noButton; // 81920
    static constexpr int cancelButton = 0x400000; // 4194304
    static constexpr int helpButton = 0x1000000; // 16777216
    static constexpr int notAnswered = 0; // waitOperatorAnswer: nobody answered
    static constexpr int waitStepMs = 50;
    static constexpr int buzzerOutput = 7; // general output of card 1
    static constexpr int defaultDelayMs = 1000;
    static constexpr const char *FileName = "Warning.json";

    static KWarning *ins();

    int btRet() const { return m_btRet; }
    void set_btRet(int value);
    bool btIsEnter() const { return m_btIsEnter; }
    void set_btIsEnter(bool value);
    // The text of the warning that checkIoKeepTime raises.
    QString warnInfo() const;
    void set_warnInfo(const QString &value);
    // A warning is shown; clearing it ends the warning.
    bool isShowWarning() const { return m_isShowWarning; }
    void set_isShowWarning(bool value);
    // The continuous buzzer runs; clearing it stops the buzzer.
    bool isBuzzer() const { return m_isBuzzer; }
    void set_isBuzzer(bool value);
    bool isBuzzerDelay() const { return m_isBuzzerDelay; } // a timed beep runs
    void set_isBuzzerDelay(bool value);
    bool isRightIo() const { return m_isRightIo; }
    void set_isRightIo(bool value);
    int BuzzerDelayT() const { return m_BuzzerDelayT; } // ms, the timed beep
    void set_BuzzerDelayT(int value);
    int showMessageDelayT() const { return m_showMessageDelayT; } // ms, a delayed warning stays
    void set_showMessageDelayT(int value);
    int pin_Numb() const { return m_pin_Numb; } // input watched by checkIoKeepTime
    void set_pin_Numb(int value);
    bool current_state() const { return m_current_state; } // the level it must keep
    void set_current_state(bool value);
    int keep_time() const { return m_keep_time; } // ms
    void set_keep_time(int value);

    // Writes "Warning.json" (both delays); false when it could not be written.
    bool saveSetup();
    // Reads both delays from "Warning.json"; a missing file, key or 0 gives 1000 ms.
    void loadSetup();
    // At shutdown, before card 1 closes: ends the warning and buzzer tasks
    // (at most timeoutMs) and switches the buzzer off; from then on the
    // buzzer stays off and new tasks end at once.
    void endTasks(int timeoutMs = 2000);
    // Undoes endTasks, for a new start of the machine side (tests).
    void resumeTasks() { m_ending = false; }
    // Tasks running on the global thread pool.
    int runningTasks() const { return m_tasks; }

public slots:
    // The job controller's alarm and its text; an alarm also goes to the log.
    void alarms(bool alarm, const QString &alarmInformation);
    // A warning until isShowWarning is cleared; with showFlag it replaces a shown one.
    void showWarning(const QString &noticeStr, bool showFlag);
    // A warning that clears itself after showMessageDelayT.
    void showWarningDelay(const QString &noticeStr, bool showFlag);
    // A warning with the beeping buzzer (about 950 ms on, 1000 ms off).
    void tmp_showAndBuzzer(const QString &noticeStr, bool showFlag);
    void contryBuzzer(); // until isBuzzer is cleared
    void contryBuzzerDelay(); // one beep of BuzzerDelayT
    void contryBuzzerDelay_SecondTime(); // one beep of 2000 ms
    // While a job runs: when general input pinNumb keeps state longer than
    // keepTime ms, the job stops with the warning noticeStr.
    void checkIoKeepTime(int pinNumb, bool state, int keepTime, const QString &noticeStr);
    void showNoticeMessage(const QString &text);

    // The interface's answers: a modal box whose pressed button goes to btRet
    // before btIsEnter is set.
    void showMessageBoxYes(const QString &text);
    void showMessageBoxYesNo(const QString &text);
    void showMessageBoxYesNoOther(const QString &text, const QString &buttn1Text, const QString &buttn2Text,
                                  const QString &buttn3Text);

    // Asks with okButton or yesNoButtons and returns the pressed button once
    // answered; any other flag returns btRet at once. A question nobody can
    // answer (no interface, asked on the GUI thread and not answered there,
    // or the program ending) is logged and gets the least committal button.
    int waitSelect(int showFlag, const QString &str);
    // The same for a question whose "是" starts something, its answer logged:
    // a question the interface could not show or the operator did not answer
    // (another one open, the program ending) gives notAnswered, logged with
    // its reason, never the least committal button.
    int waitOperatorAnswer(int showFlag, const QString &str);
    // The same with up to three buttons of the given texts (Ok, Cancel, Help).
    int waitSelectCustomBox(const QString &str, const QString &buttn1Text, const QString &buttn2Text,
                            const QString &buttn3Text);
    bool showInputDialog();

signals:
    void btRetChanged();
    void btIsEnterChanged();
    void warnInfoChanged();
    void isShowWarningChanged();
    void isBuzzerChanged();
    void isBuzzerDelayChanged();
    void isRightIoChanged();
    void BuzzerDelayTChanged();
    void showMessageDelayTChanged();
    void pin_NumbChanged();
    void current_stateChanged();
    void keep_timeChanged();
    void notifyBoxYes(const QString &text);
    void notifyBoxYesNo(const QString &text);
    void notifyBoxYesNoOther(const QString &text, const QString &buttn1, const QString &buttn2,
                             const QString &buttn3);
    void notifyWarnInfo(const QString &text);
    void notifyNoticeMessage(const QString &text);

private:
    KWarning();

    // Sets isShowWarning when it was clear (one step, so two callers never
    // both win); the new warning's number, 0 when one is shown already.
    quint64 claimWarning(bool replace);
    bool isCurrent(quint64 warning) const { return m_warning == warning && m_isShowWarning; }
    void endWarning(quint64 warning);
    void startDelayTask(quint64 warning);
    // Sets flag when it was clear, with its change signal; false when it was set.
    bool claim(std::atomic<bool> &flag, void (KWarning::*changed)());
    void beep(int ms);
    void buzzer(bool on);
    bool ending() const;
    // Sleeps ms in 50 ms steps; returns early once the service is ending.
    void sleepUnlessEnding(int ms) const;
    void runTask(std::function<void()> task);
    int ask(const QMetaMethod &question, const std::function<void()> &emitQuestion, int unanswered,
            const QString &text);
    int askYesNo(int showFlag, const QString &str, int unanswered);
    void answerUnasked(const QString &text, int answer, const char *why);

    std::atomic<int> m_btRet {0};
    std::atomic<bool> m_btIsEnter {false};
    mutable settingsstore::Mutex m_warnInfoMutex;
    QString m_warnInfo;
    std::atomic<bool> m_isShowWarning {false};
    std::atomic<bool> m_isBuzzer {false};
    std::atomic<bool> m_isBuzzerDelay {false};
    std::atomic<bool> m_isRightIo {false};
    std::atomic<int> m_BuzzerDelayT {defaultDelayMs};
    std::atomic<int> m_showMessageDelayT {defaultDelayMs};
    std::atomic<int> m_pin_Numb {0};
    std::atomic<bool> m_current_state {false};
    std::atomic<int> m_keep_time {0};

    std::atomic<quint64> m_warning {0}; // number of the warning shown last
    std::atomic<bool> m_ending {false};
    std::atomic<int> m_tasks {0};
    QMutex m_question; // held by the asker whose question is pending
};
