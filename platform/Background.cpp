#include "Background.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <new>
#include <stdexcept>

#ifdef __linux__
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace Background {

namespace Detail {

QString failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Für die Arbeit ist nicht genug Speicher frei. Schließen Sie andere "
                              "Bilder oder Programme und versuchen Sie es noch einmal.");
    } catch (const std::exception &e) {
        return QStringLiteral("Bei der Arbeit ist ein unerwarteter Fehler aufgetreten: %1")
            .arg(QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("Bei der Arbeit ist ein unerwarteter Fehler aufgetreten.");
    }
}

} // namespace Detail

namespace {

// Taken around posting a delivery. Qt's own lock of a thread's event queue is invisible to
// ThreadSanitizer (the system's Qt is not built for it): runners that post to the same
// thread take this one as well, so that their posts are seen in order.
std::mutex postLock;

#ifdef __linux__
void setThreadNiceness(int niceness)
{
    // A thread's own nice value: Linux keeps one per thread. Lowering it may be refused,
    // which leaves it as it was.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);
}
#endif

} // namespace

// A finished job on its way to the runner's thread. The event owns it: the job and what
// its delivery captured go on that thread, after the delivery or with the runner.
class Runner::Delivery : public QEvent {
public:
    explicit Delivery(std::unique_ptr<Job> job) : QEvent(type()), job(std::move(job)) {}
    static QEvent::Type type()
    {
        static const QEvent::Type registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    std::unique_ptr<Job> job;
};

Runner::Runner(QObject *parent) : QObject(parent) {}

Runner::~Runner()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Dropped without a delivery: the runner's end takes its deliveries along.
        m_queue.clear();
    }
    if (m_latest)
        m_latest->cancel();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Runner::setNiceness(int niceness)
{
    std::lock_guard lock(m_mutex);
    m_niceness = niceness;
}

quint64 Runner::submit(std::unique_ptr<Job> job)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_latest)
        m_latest->cancel();
    m_latest = job->token;
    job->generation = ++m_generation;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
        if (!m_thread.joinable()) {
            // Named after the runner, for debuggers and `top`; the system takes 15 bytes.
            m_thread = std::thread([this, name = objectName().toUtf8().left(15)] {
#ifdef __linux__
                if (!name.isEmpty())
                    pthread_setname_np(pthread_self(), name.constData());
#endif
                loop();
            });
        }
    }
    m_wake.notify_one();
    return m_generation;
}

void Runner::cancel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_latest)
        m_latest->cancel();
}

void Runner::wait()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running && m_queue.empty(); });
}

void Runner::deliverNow()
{
    Q_ASSERT(QThread::currentThread() == thread());
    wait();
    QCoreApplication::sendPostedEvents(this, Delivery::type());
}

bool Runner::event(QEvent *event)
{
    {
        // The worker made and posted the delivery holding this lock: taking it before the
        // event is read makes the event and all that the work wrote visible, also to
        // ThreadSanitizer, which does not see Qt's locks.
        std::lock_guard lock(m_mutex);
    }
    if (event->type() != Delivery::type())
        return QObject::event(event);
    static_cast<Delivery *>(event)->job->deliver();
    return true;
}

bool Runner::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_running || !m_queue.empty();
}

void Runner::loop()
{
    int niceness = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        std::unique_ptr<Job> job = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
        const int wantedNiceness = m_niceness;
        lock.unlock();

#ifdef __linux__
        if (wantedNiceness != niceness) {
            setThreadNiceness(wantedNiceness);
            niceness = wantedNiceness;
        }
#else
        niceness = wantedNiceness;
#endif
        // An outdated job is not started; it is still delivered, as Cancelled.
        if (job->token.isCancelled())
            job->drop();
        else
            job->work();
        lock.lock();
        // Posted under the lock (see event()) and before the runner counts as idle, so that
        // wait() finds the delivery queued.
        {
            const std::lock_guard posting(postLock);
            QCoreApplication::postEvent(this, new Delivery(std::move(job)));
        }
        m_running = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace Background
