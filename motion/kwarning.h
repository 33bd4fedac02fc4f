#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// Operator warnings and the blocking questions that any thread asks through
// the user interface: the question crosses to the GUI thread as a signal, the
// interface answers through a question-box slot, and the asker waits in 50 ms
// steps until btIsEnter is set, then reads the pressed button from btRet.
// Only one question can be pending: all askers share btRet and btIsEnter.
class KWarning : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int btRet READ btRet WRITE set_btRet NOTIFY btRetChanged)
    Q_PROPERTY(bool btIsEnter READ btIsEnter WRITE set_btIsEnter NOTIFY btIsEnterChanged)
    Q_PROPERTY(bool isShowWarning READ isShowWarning WRITE set_isShowWarning NOTIFY isShowWarningChanged)

public:
    // QMessageBox standard button codes of the question protocol.
    static constexpr int okButton = 0x400; // 1024
    static constexpr int yesButton = 0x4000; // 16384
    static constexpr int noButton = 0x10000; // 65536
    static constexpr int yesNoButtons = yesButton | noButton; // 81920
    static constexpr int waitStepMs = 50;

    static KWarning *ins();

    // The button code of the last answered question box.
    int btRet() const { return m_btRet; }
    void set_btRet(int value);
    // The last question box has been answered.
    bool btIsEnter() const { return m_btIsEnter; }
    void set_btIsEnter(bool value);
    // A warning is being shown; clearing it ends the warning.
    bool isShowWarning() const { return m_isShowWarning; }
    void set_isShowWarning(bool value);

public slots:
    // Asks with okButton or yesNoButtons and returns once answered; any other
    // button set returns at once. A question nobody can answer (no handler
    // connected, or asked on the GUI thread and not answered by its handler,
    // where waiting could never end) is logged and answered No, so that no
    // caller blocks for ever.
    void waitSelect(int buttons, const QString &text);

    // The interface's answers: a modal box titled "提示" whose pressed button
    // goes to btRet before btIsEnter is set.
    void showMessageBoxYes(const QString &text);
    void showMessageBoxYesNo(const QString &text);

    // Least form until the warning service lands whole: shows the warning
    // (logged, notifyWarnInfo) unless another one is being shown and showFlag
    // is false; the buzzer pattern and the alarm record come with the service.
    void tmp_showAndBuzzer(const QString &noticeStr, bool showFlag);
    // Least form until the warning service lands whole: as tmp_showAndBuzzer,
    // without the buzzer; the warning's own timing comes with the service.
    void showWarningDelay(const QString &noticeStr, bool showFlag);

signals:
    void btRetChanged();
    void btIsEnterChanged();
    void isShowWarningChanged();
    void notifyWarnInfo(const QString &text);
    void notifyBoxYes(const QString &text);
    void notifyBoxYesNo(const QString &text);

private:
    KWarning();

    void answerBox(const QString &text, int buttons);
    void answerUnasked(const QString &text, int answer, const char *why);

    std::atomic<int> m_btRet {0};
    std::atomic<bool> m_btIsEnter {false};
    std::atomic<bool> m_isShowWarning {false};
};
