#include "CBusWorker.h"

#include "EventPump.h"
#include "deviceNew.h"

#include <QDeadlineTimer>

CBusWorker::CBusWorker() = default;

CBusWorker::~CBusWorker() { stop(); }

void CBusWorker::start()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_thread)
        return;
    m_accepting = true;
    m_stopping = false;
    m_thread = QThread::create([this] { loop(); });
    m_thread->setObjectName(QStringLiteral("bus"));
    // From here until the thread has ended, the listed devices are this thread's alone.
    CDeviceNew::busThreadStarted(m_thread);
    m_thread->start();
}

void CBusWorker::stop()
{
    QThread *thread = nullptr;
    std::deque<TJob> left;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A stop already waiting (this one came from its event pump) finishes the work.
        if (!m_thread || m_stopping)
            return;
        thread = m_thread;
        m_accepting = false;
        m_stopping = true;
        left.swap(m_jobs);
    }
    m_wake.notify_all();
    // The job in flight may wait for the GUI thread (a question to the user): the pump turns meanwhile.
    while (!thread->wait(QDeadlineTimer(10)))
        platform::processEvents();
    CDeviceNew::busThreadEnded(thread);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        delete m_thread;
        m_thread = nullptr;
    }
    for (TJob &job : left)
        if (job.notRun)
            job.notRun();
}

bool CBusWorker::isRunning() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_accepting;
}

bool CBusWorker::post(std::function<void()> run, std::function<void()> notRun)
{
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_accepting) {
            m_jobs.push_back(TJob{std::move(run), std::move(notRun)});
            queued = true;
        }
    }
    if (queued) {
        // Told after the lock is let go: woken under it, the bus thread would at once wait for the
        // lock again, and each polling step would cost both threads a second wake-up.
        m_wake.notify_one();
        return true;
    }
    if (notRun)
        notRun();
    return false;
}

int CBusWorker::pendingJobs() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return int(m_jobs.size());
}

void CBusWorker::loop()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        try {
            job.run();
        } catch (...) {
            // A job reports its own failures; one that escapes ends that job, not the bus.
        }
    }
}
