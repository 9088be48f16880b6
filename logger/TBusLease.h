#pragma once
// A run's hold on the instruments' bus: it pauses the main window's polling and says when the last
// polling step has ended, so that the run's engine starts its exchanges only then; giving the bus
// back resumes the polling. The data logger's and the mixer's runs share the bus this way; user
// commands handed to the communication controller meanwhile still run between the engine's
// exchanges, each exchange serialised by the port's lock.
//
// GUI thread only, except IsGranted, which the engine asks from its thread.

#include <QMetaObject>
#include <QObject>

#include <atomic>

class TBusLease : public QObject
{
public:
    TBusLease();
    ~TBusLease() override; // gives a held bus back

    // Pauses the polling; IsGranted turns true once no polling step is in flight. While a bus search
    // holds the machine the pause is refused: the lease asks again when the search has ended. Without
    // a main window there is no polling to wait for, and the bus is free at once.
    void Hold();
    // Resumes the polling (when the lease held the bus).
    void Release();
    bool IsHeld() const { return m_wanted; }
    bool IsGranted() const { return m_granted; }

private:
    void AskForPause();
    void Disconnect();

    bool m_wanted = false;
    std::atomic<bool> m_granted{false};
    QMetaObject::Connection m_paused;
    QMetaObject::Connection m_stateChanged;
};
