#include "settings/threadcall.h"

#include "settings/flowticket.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <future>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define PRANIX_THREADCALL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PRANIX_THREADCALL_TSAN 1
#endif
#endif

#ifdef PRANIX_THREADCALL_TSAN
extern "C" void AnnotateIgnoreWritesBegin(const char *file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char *file, int line);
#endif

namespace {

// While it lives, ThreadSanitizer is not told of this thread's writes (nor of
// the blocks it makes): for Qt's own making of what its posted-event queue
// alone orders. Nothing without the sanitizer.
struct UntoldWrites
{
#ifdef PRANIX_THREADCALL_TSAN
    UntoldWrites() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
    ~UntoldWrites() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
#endif
};

} // namespace

namespace {

// One call, moved to the context's thread; it deletes itself there.
class QueuedCall : public QObject
{
    Q_OBJECT
public:
    // Qt's dispatch on the other thread reads the new object (its meta-object
    // and private part) before the call takes the lock: ordered by Qt's
    // posted-event queue alone, so its making goes untold. Everything of ours
    // in it is written and read under m_lock.
    static QueuedCall *make(QObject *context, std::function<void()> work)
    {
        QueuedCall *call = nullptr;
        {
            [[maybe_unused]] UntoldWrites untold;
            call = new QueuedCall;
        }
        std::lock_guard<std::mutex> lock(call->m_lock);
        call->m_context = context;
        call->m_work = std::move(work);
        return call;
    }
    std::future<void> ended() { return m_ended.get_future(); }

    Q_INVOKABLE void runHere()
    {
        std::function<void()> work;
        bool alive = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            work = std::move(m_work);
            alive = !m_context.isNull();
        }
        if (alive) {
            work();
            work = nullptr; // what it holds ends here, before the caller goes on
            m_ended.set_value();
        }
        // Not run: the promise breaks as the call is deleted.
        deleteLater();
    }

private:
    std::mutex m_lock;
    QPointer<QObject> m_context;
    std::function<void()> m_work;
    std::promise<void> m_ended;
};

// Moves the call to the context's thread and queues its run there.
void queue(QueuedCall *call, QObject *context)
{
    call->moveToThread(context->thread());
    // The event Qt makes for the call here is deleted on the other thread.
    [[maybe_unused]] UntoldWrites untold;
    QMetaObject::invokeMethod(call, "runHere", Qt::QueuedConnection);
}

} // namespace

namespace settingsstore {

bool runOnThreadOf(QObject *context, std::function<void()> work, int waitMs)
{
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    QueuedCall *call = QueuedCall::make(context, flowticket::carrying(std::move(work)));
    std::future<void> ended = call->ended();
    queue(call, context);
    if (waitMs >= 0 && ended.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
        return false;
    try {
        ended.get();
        return true;
    } catch (const std::future_error &) {
        return false;
    }
}

void postToThreadOf(QObject *context, std::function<void()> work)
{
    queue(QueuedCall::make(context, flowticket::carrying(std::move(work))), context);
}

} // namespace settingsstore

#include "threadcall.moc"
