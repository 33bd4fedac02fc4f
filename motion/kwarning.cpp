#include "kwarning.h"

#include "settings/koperatornotice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QThread>

namespace {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

KWarning::KWarning()
{
    // Queued answers must run where the boxes can be shown.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

KWarning *KWarning::ins()
{
    static KWarning *instance = new KWarning;
    return instance;
}

void KWarning::set_btRet(int value)
{
    if (m_btRet.exchange(value) != value)
        emit btRetChanged();
}

void KWarning::set_btIsEnter(bool value)
{
    if (m_btIsEnter.exchange(value) != value)
        emit btIsEnterChanged();
}

void KWarning::set_isShowWarning(bool value)
{
    if (m_isShowWarning.exchange(value) != value)
        emit isShowWarningChanged();
}

void KWarning::tmp_showAndBuzzer(const QString &noticeStr, bool showFlag)
{
    if (showFlag)
        set_isShowWarning(false);
    if (m_isShowWarning.exchange(true))
        return;
    emit isShowWarningChanged();
    emit notifyWarnInfo(noticeStr);
    qWarning().noquote() << noticeStr;
}

void KWarning::showWarningDelay(const QString &noticeStr, bool showFlag)
{
    tmp_showAndBuzzer(noticeStr, showFlag);
}

void KWarning::waitSelect(int buttons, const QString &text)
{
    set_btIsEnter(false);
    if (buttons != okButton && buttons != yesNoButtons) {
        set_btIsEnter(true);
        return;
    }
    const bool yesNo = buttons == yesNoButtons;
    // What the box itself would store for its least committal button.
    const int unanswered = yesNo ? noButton : yesButton;
    const QMetaMethod question = yesNo ? QMetaMethod::fromSignal(&KWarning::notifyBoxYesNo)
                                       : QMetaMethod::fromSignal(&KWarning::notifyBoxYes);
    if (!isSignalConnected(question)) {
        answerUnasked(text, unanswered, "没有界面连接提问");
        return;
    }
    if (yesNo)
        emit notifyBoxYesNo(text);
    else
        emit notifyBoxYes(text);
    if (onGuiThread()) {
        // The answer can only come from this thread's event loop, which waiting blocks.
        if (!m_btIsEnter)
            answerUnasked(text, unanswered, "界面线程上的提问未被当场回答");
        return;
    }
    while (!m_btIsEnter)
        QThread::msleep(waitStepMs);
}

void KWarning::showMessageBoxYes(const QString &text)
{
    answerBox(text, yesButton);
}

void KWarning::showMessageBoxYesNo(const QString &text)
{
    answerBox(text, yesNoButtons);
}

void KWarning::answerBox(const QString &text, int buttons)
{
    set_btIsEnter(false);
    set_btRet(KOperatorNotice::current()->questionBox(QStringLiteral("提示"), text, buttons));
    set_btIsEnter(true);
}

void KWarning::answerUnasked(const QString &text, int answer, const char *why)
{
    qWarning().noquote() << QStringLiteral("%1，按%2处理：%3")
                                .arg(QString::fromUtf8(why),
                                     answer == noButton ? QStringLiteral("“否”") : QStringLiteral("“确定”"),
                                     text);
    set_btRet(answer);
    set_btIsEnter(true);
}
