#pragma once
// Sets the polling state again when a scope is left, also by an exception: the end of every user
// action that paused the polling to talk to an instrument.

#include "SProjectManager.h"

struct TPollingResume {
    TPollingResume() = default;
    TPollingResume(const TPollingResume&) = delete;
    TPollingResume& operator=(const TPollingResume&) = delete;
    ~TPollingResume() { SProjectManager::getInstance()->setCommunicationState(COMM_STATE_POLLING); }
};
