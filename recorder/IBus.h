#pragma once
// The one road to the instruments. Device objects belong to the bus thread: every exchange with an
// instrument and every read of a device's store runs there as a job, and whoever handed the job in
// hears of its outcome by a report on its own thread. The program's wiring hands the one bus to every
// frame, page, view and engine that needs it; nothing finds it through the main window.
//
// A job looks its instrument up by serial number itself (the device may have gone meanwhile) and
// hands its findings to done by values, never by a device object.
//
// Holding the bus: a recorder's run (and a long page operation) holds the bus so that the polling
// rests while it works. The hold pauses the polling and reports, queued on the holder's thread, once
// no polling step is in flight any more; while a bus search runs the hold waits for its end. The
// polling resumes when the last holder has let go. Jobs handed in by submit still run while the bus
// is held, between the holder's own jobs.
//
// GUI thread only, except submit, which any thread may call.

#include "TBusOutcome.h"

#include <functional>

class QObject;

class IBus
{
public:
    using TJob = std::function<void()>;
    using TDone = std::function<void(const TBusOutcome &)>;

    virtual ~IBus() = default;

    // job runs on the bus between two polling steps, never during one; done runs on context's thread
    // with the outcome (done, refused with the instrument's text, port lost, or not run because the
    // bus stopped), and not at all once context has gone. A job reports a refusal by throwing.
    virtual void submit(TJob job, QObject *context, TDone done) = 0;

    // holder holds the bus (a second hold of the same holder changes nothing but reports again);
    // granted runs on holder's thread once the polling rests and no step is in flight.
    virtual void holdBus(QObject *holder, std::function<void()> granted) = 0;
    // holder lets go; the polling resumes when no holder is left.
    virtual void releaseBus(QObject *holder) = 0;
    // The polling rests and no polling step is in flight.
    virtual bool isPollingPaused() const = 0;
    // Whether jobs run at all (the bus thread has started and not stopped).
    virtual bool busRuns() const = 0;
};
