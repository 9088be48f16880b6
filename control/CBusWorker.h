#pragma once
// The one thread that talks to the instruments: every exchange of the program's communication runs
// here, one job after the other in the order the jobs were handed in.
//
// One thread for all ports, not one per port: the polling order is one sequence over all listed
// instruments whatever their port, and a bus search rebuilds its port's part of the one device list
// that all ports share; both would need the other ports' threads stopped anyway. A job is a whole step or command
// (every request and answer it needs), so nothing interleaves on the wire, and a device object is
// deleted only by a job, so no job meets a freed one.
//
// While the thread runs it owns every listed device object (CDeviceNew's thread contract): from start
// until stop has seen the thread end, an exchange or a parameter store used from any other thread
// fails the thread check.

#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class CBusWorker
{
public:
    CBusWorker();
    ~CBusWorker(); // stops
    CBusWorker(const CBusWorker &) = delete;
    CBusWorker &operator=(const CBusWorker &) = delete;

    void start();
    // Takes no job any more, waits for the job in flight and tells every job left waiting that it was
    // not run. In the GUI thread the event pump turns while it waits, so a job that asks the user (a
    // message box carried to the GUI thread) still gets its answer.
    void stop();
    bool isRunning() const;
    // The bus thread (nullptr before start).
    QThread *thread() const { return m_thread; }

    // Queues run; notRun is called instead (on the thread that stops the worker, or at once when the
    // worker does not run) when run's turn never comes. A job that throws ends the job only.
    bool post(std::function<void()> run, std::function<void()> notRun = {});
    // Jobs waiting, the one in flight not counted.
    int pendingJobs() const;

private:
    struct TJob {
        std::function<void()> run;
        std::function<void()> notRun;
    };
    void loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<TJob> m_jobs;
    bool m_accepting = false;
    bool m_stopping = false;
    QThread *m_thread = nullptr;
};
