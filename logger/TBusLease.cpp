#include "TBusLease.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SProjectManager.h"

namespace {
CCommController *controller()
{
    if (!SProjectManager::hasInstance())
        return nullptr;
    TfrmMain *window = SProjectManager::getInstance()->mainWindow();
    return window ? window->comm : nullptr;
}
} // namespace

TBusLease::TBusLease() = default;

TBusLease::~TBusLease() { Release(); }

void TBusLease::Hold()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_granted = false;
    CCommController *comm = controller();
    if (!comm) {
        m_granted = true;
        return;
    }
    // The report may also answer someone else's pause: it counts only while the machine rests.
    m_paused = connect(comm, &CCommController::pollingPaused, this, [this, comm] {
        const int state = comm->state();
        if (m_wanted && state != COMM_STATE_POLLING && state != COMM_STATE_SEARCH)
            m_granted = true;
    });
    // A search that refused the pause ends in polling or in a pause of its own: ask again then (a
    // pause asked for again changes nothing but reports once more).
    m_stateChanged = connect(
        comm, &CCommController::stateChanged, this,
        [this](int state) {
            if (m_wanted && !m_granted && state != COMM_STATE_SEARCH)
                AskForPause();
        },
        Qt::QueuedConnection);
    AskForPause();
}

void TBusLease::AskForPause() { SProjectManager::getInstance()->setCommunicationState(COMM_STATE_PAUSED); }

void TBusLease::Disconnect()
{
    disconnect(m_paused);
    disconnect(m_stateChanged);
}

void TBusLease::Release()
{
    if (!m_wanted)
        return;
    Disconnect();
    m_wanted = false;
    m_granted = false;
    if (controller())
        SProjectManager::getInstance()->setCommunicationState(COMM_STATE_POLLING);
}
