/*
 * Turns warnings, beeps and operator questions into short polling loops around atomic flags. A
 * warning or buzzer call first claims its flag, then hands a task to the thread pool; the task
 * watches that flag and the ending state, and undoes the alarm or output when its time is over.
 * Warnings carry a running number, so an older task can tell that a newer warning has taken its
 * place. Questions share btRet and btIsEnter under one mutex: the flag is cleared, the signal goes
 * out, the answer is stored, and only then is the flag set.
 */
#include "kwarning.h"

#include "motion/kmotionmanager.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/jsonconvert.h"
#include "settings/jsonfile.h"
#include "settings/koperatornotice.h"
#include "settings/pooltasks.h"
#include "settings/warningbox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMetaMethod>
#include <QThread>

#include <atomic>

using settingsstore::exchangeIfChanged;

namespace {

// Jobs handed to the thread pool (see KWarning::runTask).
std::atomic<unsigned> taskHandOver {0};

// False as well when no application object exists; ask() then takes the polling path for other
// threads.
bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// On this variant buzzer() returns before it touches the output, for on and off alike, and the
// beep functions start no task.
bool glassCutting()
{
    return cutterCustomer() == CustomerVariant::BexRaGlassCutting;
}

int delayOrDefault(const QJsonObject &object, const char *key)
{
    // Zero counts as not set, so a stored 0 becomes 1000 ms, while a negative value passes
    // unchanged.
    const int value = settingsjson::toTruncated(object.value(QLatin1String(key)));
    return value != 0 ? value : KWarning::defaultDelayMs;
}

} // namespace

KWarning::KWarning()
{
    // Queued answers must run where the boxes can be shown.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    loadSetup();
}

KWarning *KWarning::ins()
{
    // The static initialiser runs once even when several threads call first. The post routine
    // takes a plain function pointer and cannot capture the object, so it fetches it through
    // ins(), which is complete by the time the application is destroyed.
    static KWarning *instance = [] {
        auto *created = onApplicationThread(new KWarning);
        // The application's end waits for the global pool, where a warning that is still
        // shown keeps its task; ending the tasks first lets that wait return.
        qAddPostRoutine([] { KWarning::ins()->m_ending = true; });
        return created;
    }();
    return instance;
}

bool warningBoxYes(const QString &text)
{
    // True only for a pressed yes. A question that cannot be asked comes back as the no button and
    // so gives false.
    return KWarning::ins()->waitSelect(KWarning::yesNoButtons, text) == KWarning::yesButton;
}

void KWarning::set_btRet(int value)
{
    // The signal follows only a real change, so a listener that writes the same value back does
    // not start a loop. The setters below keep the same rule.
    if (exchangeIfChanged(m_btRet, value))
        emit btRetChanged();
}

void KWarning::set_btIsEnter(bool value)
{
    if (exchangeIfChanged(m_btIsEnter, value))
        emit btIsEnterChanged();
}

QString KWarning::warnInfo() const
{
    // A QString cannot be read while another thread assigns it, so this property goes through a
    // mutex where the others are plain atomics.
    return settingsstore::lockedCopy(m_warnInfoMutex, m_warnInfo);
}

void KWarning::set_warnInfo(const QString &value)
{
    if (settingsstore::replaceIfChanged(m_warnInfoMutex, m_warnInfo, value))
        emit warnInfoChanged();
}

void KWarning::set_isShowWarning(bool value)
{
    if (exchangeIfChanged(m_isShowWarning, value))
        emit isShowWarningChanged();
}

void KWarning::set_isBuzzer(bool value)
{
    if (exchangeIfChanged(m_isBuzzer, value))
        emit isBuzzerChanged();
}

void KWarning::set_isBuzzerDelay(bool value)
{
    if (exchangeIfChanged(m_isBuzzerDelay, value))
        emit isBuzzerDelayChanged();
}

void KWarning::set_isRightIo(bool value)
{
    if (exchangeIfChanged(m_isRightIo, value))
        emit isRightIoChanged();
}

void KWarning::set_BuzzerDelayT(int value)
{
    if (exchangeIfChanged(m_BuzzerDelayT, value))
        emit BuzzerDelayTChanged();
}

void KWarning::set_showMessageDelayT(int value)
{
    if (exchangeIfChanged(m_showMessageDelayT, value))
        emit showMessageDelayTChanged();
}

void KWarning::set_pin_Numb(int value)
{
    if (exchangeIfChanged(m_pin_Numb, value))
        emit pin_NumbChanged();
}

void KWarning::set_current_state(bool value)
{
    if (exchangeIfChanged(m_current_state, value))
        emit current_stateChanged();
}

void KWarning::set_keep_time(int value)
{
    if (exchangeIfChanged(m_keep_time, value))
        emit keep_timeChanged();
}

void KWarning::loadSetup()
{
    // Values go through the setters, so a reload that changes a delay also tells listeners. A
    // warning already on show keeps the delay it started with.
    const jsonfile::ReadResult file = jsonfile::readObject(QString::fromLatin1(FileName));
    set_BuzzerDelayT(delayOrDefault(file.object, "BuzzerDelayT"));
    set_showMessageDelayT(delayOrDefault(file.object, "showMessageDelayT"));
}

bool KWarning::saveSetup()
{
    QJsonObject object;
    object.insert(QStringLiteral("BuzzerDelayT"), BuzzerDelayT());
    object.insert(QStringLiteral("showMessageDelayT"), showMessageDelayT());
    return jsonfile::writeObject(QString::fromLatin1(FileName), object);
}

bool KWarning::ending() const
{
    // Two conditions end the tasks: endTasks or the application's end sets m_ending, and the
    // controller has its own stop flag. resumeTasks takes back only the first.
    return m_ending || cutterSettings().mainThreadStop();
}

void KWarning::sleepUnlessEnding(int ms) const
{
    // The clock decides when the time is over, not a count of steps, so late wake-ups do not add
    // up. A delay of zero or less returns without sleeping.
    QElapsedTimer slept;
    slept.start();
    while (slept.elapsed() < ms && !ending())
        QThread::msleep(qMin<qint64>(waitStepMs, ms - slept.elapsed()));
}

void KWarning::runTask(std::function<void()> task)
{
    // Counted before the hand-over, so endTasks also waits for a job that is queued but has not
    // begun.
    ++m_tasks;
    std::function<void()> job = [this, task]() {
        taskHandOver.load(std::memory_order_acquire);
        // An alarm's or warning's own reaction: its outputs pass the doors.
        flowticket::Passes reaction;
        task();
        // Counted down after the work, so a count of zero means that no task body is still
        // switching outputs.
        --m_tasks;
    };
    // The pool's queue orders the job's making before its run inside Qt,
    // where ThreadSanitizer cannot look: this release and the acquire above
    // give it the same order to see.
    taskHandOver.fetch_add(1, std::memory_order_release);
    settingsstore::startPooled(std::move(job));
}

void KWarning::endTasks(int timeoutMs)
{
    // Set before the wait: the polling loops leave on it, and buzzer() refuses to switch on from
    // here, so the final switch-off is not undone by a late task.
    m_ending = true;
    QElapsedTimer waited;
    waited.start();
    while (m_tasks > 0 && waited.elapsed() < timeoutMs)
        QThread::msleep(5);
    // Running out of time is only logged; the remaining tasks go on until they see the flag
    // themselves.
    if (m_tasks > 0)
        qWarning("报警任务未在 %d ms 内结束", timeoutMs);
    // The buzzer must not outlive the program.
    buzzer(false);
}

void KWarning::buzzer(bool on)
{
    // After the shutdown step nothing switches the buzzer on again.
    if (glassCutting() || (on && m_ending))
        return;
    flowticket::Passes reaction;
    KMotionManager::ins()->setOutputPinState(buzzerOutput, on);
}

// Test and set are one atomic step, so of two threads calling together one gets true and emits the
// signal, and the other gets false and must leave the shared state alone.
bool KWarning::claim(std::atomic<bool> &flag, void (KWarning::*changed)())
{
    bool expected = false;
    if (!flag.compare_exchange_strong(expected, true))
        return false;
    emit(this->*changed)();
    return true;
}

void KWarning::alarms(bool alarm, const QString &alarmInformation)
{
    KCutterBase *cutter = &cutterSettings();
    cutter->set_alarm(alarm);
    cutter->set_alarmInformation(alarmInformation);
    // Clearing an alarm writes nothing to the log.
    if (alarm)
        qInfo().noquote() << alarmInformation;
}

quint64 KWarning::claimWarning(bool replace)
{
    // Clearing the flag releases the shown warning, whose number then goes stale with the
    // increment below. Its task finds isCurrent false and endWarning leaves the new alarm in
    // place.
    if (replace)
        set_isShowWarning(false);
    if (!claim(m_isShowWarning, &KWarning::isShowWarningChanged))
        return 0;
    // The first warning gets number 1, which leaves 0 free to mean refused.
    return ++m_warning;
}

void KWarning::endWarning(quint64 warning)
{
    // A warning that replaced this one owns the alarm and the flag now.
    if (m_warning != warning)
        return;
    // The alarm is cleared while the flag is still held. In the other order, a new warning could
    // claim the free flag and set its alarm, only to have it wiped here.
    alarms(false, QString());
    set_isShowWarning(false);
}

void KWarning::showWarning(const QString &noticeStr, bool showFlag)
{
    const quint64 warning = claimWarning(showFlag);
    if (!warning)
        return;
    alarms(true, noticeStr);
    runTask([this, warning]() {
        // Leaves within about one 50 ms step once the flag is cleared or another warning takes
        // over. When the program is ending, the task returns without clearing the alarm.
        while (isCurrent(warning)) {
            if (ending())
                return;
            QThread::msleep(waitStepMs);
        }
        endWarning(warning);
    });
}

void KWarning::startDelayTask(quint64 warning)
{
    // Read before the task is queued, so a later change of the setting applies to the next
    // warning. An ending program cuts the sleep short, and the warning is still cleared.
    const int delay = showMessageDelayT();
    runTask([this, warning, delay]() {
        sleepUnlessEnding(delay);
        endWarning(warning);
    });
}

void KWarning::showWarningDelay(const QString &noticeStr, bool showFlag)
{
    const quint64 warning = claimWarning(showFlag);
    if (!warning)
        return;
    alarms(true, noticeStr);
    startDelayTask(warning);
}

void KWarning::tmp_showAndBuzzer(const QString &noticeStr, bool showFlag)
{
    if (showFlag)
        set_isShowWarning(false);
    // Checked before the signal, so a call refused here does not reach the interface. Another
    // thread can still win between this look and the claim, which therefore decides.
    if (isShowWarning())
        return;
    emit notifyWarnInfo(noticeStr);
    const quint64 warning = claimWarning(false);
    if (!warning)
        return;
    alarms(true, noticeStr);
    buzzer(true);
    runTask([this, warning]() {
        // On for about 950 ms, off for about 1000 ms, until the warning ends.
        int counter = 1;
        for (;;) {
            if (ending())
                return;
            // With 50 ms steps, counter 20 gives 1000 and switches off after 19 sleeps, or 950 ms.
            // Counter 40 gives 2000 and switches on 20 sleeps later; the restart at 1 repeats the
            // same rhythm.
            if (counter * waitStepMs == 1000) {
                buzzer(false);
            } else if (counter * waitStepMs >= 2000) {
                buzzer(true);
                counter = 1;
            }
            if (!isCurrent(warning)) {
                endWarning(warning);
                buzzer(false);
                return;
            }
            QThread::msleep(waitStepMs);
            ++counter;
        }
    });
}

void KWarning::contryBuzzer()
{
    if (glassCutting() || !claim(m_isBuzzer, &KWarning::isBuzzerChanged))
        return;
    runTask([this]() {
        buzzer(true);
        // The flag is the stop switch: whoever clears isBuzzer ends this loop at its next look, at
        // most about 50 ms later.
        while (m_isBuzzer) {
            if (ending())
                return;
            QThread::msleep(waitStepMs);
        }
        buzzer(false);
        set_isBuzzer(false);
    });
}

void KWarning::beep(int ms)
{
    // A beep asked for while another timed beep sounds is dropped, not queued. The configured beep
    // and the 2000 ms beep share this flag.
    if (glassCutting() || !claim(m_isBuzzerDelay, &KWarning::isBuzzerDelayChanged))
        return;
    runTask([this, ms]() {
        buzzer(true);
        sleepUnlessEnding(ms);
        buzzer(false);
        set_isBuzzerDelay(false);
    });
}

void KWarning::contryBuzzerDelay()
{
    beep(BuzzerDelayT());
}

void KWarning::contryBuzzerDelay_SecondTime()
{
    beep(2000);
}

void KWarning::checkIoKeepTime(int pinNumb, bool state, int keepTime, const QString &noticeStr)
{
    // The task takes the watch's settings from these properties as it runs, so they are stored
    // before it is queued.
    set_warnInfo(noticeStr);
    set_pin_Numb(pinNumb);
    set_current_state(state);
    set_keep_time(keepTime);
    runTask([this]() {
        int elapsed = 0;
        do {
            if (ending())
                return;
            QThread::msleep(waitStepMs);
            if (!cutterSettings().isRunning())
                return;
            // One look at another level ends the watch with no warning, as does a job that is no
            // longer running. The input is sampled every 50 ms, so a shorter change between two
            // looks goes unnoticed.
            if (KMotionManager::ins()->getInputPinState(pin_Numb()) != current_state())
                return;
            elapsed += waitStepMs;
        } while (keep_time() >= elapsed);
        // Reached once elapsed exceeds keep_time: with 100 ms the looks at 50 and 100 continue and
        // the one at 150 ends the loop. A keep time of 0 still needs one matching look. The
        // warning replaces any shown one.
        const quint64 warning = claimWarning(true);
        if (!warning)
            return;
        alarms(true, warnInfo());
        startDelayTask(warning);
        JobControl::ins().stop();
    });
}

void KWarning::showNoticeMessage(const QString &text)
{
    qInfo().noquote() << text;
    KOperatorNotice::current()->informationBox(QString(), text);
}

void KWarning::showMessageBoxYes(const QString &text)
{
    // Lowered while the box is open, so that a waiting asker does not take the previous answer for
    // this one.
    set_btIsEnter(false);
    set_btRet(KOperatorNotice::current()->questionBox(QStringLiteral("提示"), text, yesButton));
    set_btIsEnter(true);
}

void KWarning::showMessageBoxYesNo(const QString &text)
{
    set_btIsEnter(false);
    set_btRet(KOperatorNotice::current()->questionBox(QStringLiteral("提示"), text, yesNoButtons));
    set_btIsEnter(true);
}

void KWarning::showMessageBoxYesNoOther(const QString &text, const QString &buttn1Text,
                                        const QString &buttn2Text, const QString &buttn3Text)
{
    set_btIsEnter(false);
    set_btRet(KOperatorNotice::current()->customQuestionBox(QStringLiteral("提示:"), text,
                                                            {buttn1Text, buttn2Text, buttn3Text}));
    set_btIsEnter(true);
}

int KWarning::waitSelect(int showFlag, const QString &str)
{
    // What the box itself would store for its least committal button.
    return askYesNo(showFlag, str, showFlag == yesNoButtons ? noButton : yesButton);
}

int KWarning::waitOperatorAnswer(int showFlag, const QString &str)
{
    // A program run without an interface has nobody to ask: as waitSelect there.
    const QMetaMethod box = QMetaMethod::fromSignal(showFlag == yesNoButtons ? &KWarning::notifyBoxYesNo
                                                                             : &KWarning::notifyBoxYes);
    if (!isSignalConnected(box))
        return waitSelect(showFlag, str);
    // notAnswered is 0, which equals none of the button codes, so the caller can tell silence from
    // a pressed no.
    const int answer = askYesNo(showFlag, str, notAnswered);
    // Any other result is returned as it is, without this log entry.
    if (answer == yesButton || answer == noButton)
        qInfo().noquote() << QStringLiteral("回答“%1”：%2")
                                 .arg(answer == yesButton ? QStringLiteral("是") : QStringLiteral("否"), str);
    return answer;
}

int KWarning::askYesNo(int showFlag, const QString &str, int unanswered)
{
    // An unknown flag shows no box: the last stored answer is marked as entered and returned.
    if (showFlag != okButton && showFlag != yesNoButtons) {
        set_btIsEnter(true);
        return btRet();
    }
    if (showFlag == yesNoButtons)
        return ask(
            QMetaMethod::fromSignal(&KWarning::notifyBoxYesNo), [&]() { emit notifyBoxYesNo(str); },
            unanswered, str);
    return ask(
        QMetaMethod::fromSignal(&KWarning::notifyBoxYes), [&]() { emit notifyBoxYes(str); }, unanswered, str);
}

int KWarning::waitSelectCustomBox(const QString &str, const QString &buttn1Text, const QString &buttn2Text,
                                  const QString &buttn3Text)
{
    // The fallback depends on the button texts and is settled before asking, so each way of
    // failing in ask() returns the same button.
    const int unanswered = KOperatorNotice::leastCommittalCustomButton({buttn1Text, buttn2Text, buttn3Text});
    return ask(
        QMetaMethod::fromSignal(&KWarning::notifyBoxYesNoOther),
        [&]() { emit notifyBoxYesNoOther(str, buttn1Text, buttn2Text, buttn3Text); }, unanswered, str);
}

int KWarning::ask(const QMetaMethod &question, const std::function<void()> &emitQuestion, int unanswered,
                  const QString &text)
{
    // Without a receiver the signal would go nowhere and the wait below would last until the
    // program ends.
    if (!isSignalConnected(question)) {
        answerUnasked(text, unanswered, "没有界面连接提问");
        return unanswered;
    }
    // Here the lock is tried once without waiting: if a question is already open in a nested loop
    // further up this thread, waiting would block the loop that has to answer it.
    if (onGuiThread()) {
        // The answer can only come from this thread's event loop, which waiting blocks.
        if (!m_question.tryLock()) {
            answerUnasked(text, unanswered, "另一个提问尚未回答");
            return unanswered;
        }
        set_btIsEnter(false);
        {
            // The box's own loop serves the window's other presses as their
            // own: the asker's ticket would refuse them after a stop.
            const flowticket::Carry none {flowticket::Carried {}};
            emitQuestion();
        }
        // A directly connected slot has finished by now and set the flag. If it is still clear, no
        // answer was given during the emission, and the fallback is stored instead.
        if (!m_btIsEnter)
            answerUnasked(text, unanswered, "界面线程上的提问未被当场回答");
        // Read before the unlock, because the next asker may overwrite btRet as soon as it holds
        // the lock. A fallback was stored there too, so this one read serves both cases.
        const int answer = btRet();
        m_question.unlock();
        return answer;
    }
    // Askers take their turn; the program ending answers for the operator.
    while (!m_question.tryLock(waitStepMs)) {
        // This asker does not hold the lock, so btRet and btIsEnter belong to the pending question
        // and stay untouched.
        if (ending()) {
            qWarning().noquote() << QStringLiteral("程序正在退出，提问未显示：%1").arg(text);
            return unanswered;
        }
    }
    // Cleared under the lock and before the signal: clearing it afterwards could erase a quick
    // answer and leave the loop waiting.
    set_btIsEnter(false);
    emitQuestion();
    while (!m_btIsEnter) {
        // answerUnasked stores the fallback in btRet, so leaving the loop here returns it by the
        // normal way out, which also releases the lock.
        if (ending()) {
            answerUnasked(text, unanswered, "程序正在退出");
            break;
        }
        QThread::msleep(waitStepMs);
    }
    const int answer = btRet();
    m_question.unlock();
    return answer;
}

bool KWarning::showInputDialog()
{
    return true;
}

// Completes a question in place of the operator: logs the reason, then stores the result as an
// answer slot would. The question text is filled in last, so percent signs in it are not taken for
// placeholders.
void KWarning::answerUnasked(const QString &text, int answer, const char *why)
{
    if (answer == notAnswered)
        qWarning().noquote() << QStringLiteral("%1，提问未得到回答：%2").arg(QString::fromUtf8(why), text);
    else
        qWarning().noquote()
            << QStringLiteral("%1，按按钮 %2 处理：%3").arg(QString::fromUtf8(why)).arg(answer).arg(text);
    // The result goes in before the flag, since a waiting thread reads btRet as soon as it sees
    // btIsEnter.
    set_btRet(answer);
    set_btIsEnter(true);
}
