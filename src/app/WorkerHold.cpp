/*
 * A small state machine under one mutex: the controlling thread sets the state, and the worker
 * waits in goOn until it is no longer Held.
 */
#include "app/WorkerHold.h"

namespace app {

void WorkerHold::start() {
    const std::lock_guard lock(mutex_);
    state_ = State::Run;
}

void WorkerHold::hold() {
    const std::lock_guard lock(mutex_);
    // A stop is final until start: neither hold nor resume overrides it.
    if (state_ == State::Run) {
        state_ = State::Held;
    }
}

void WorkerHold::resume() {
    {
        const std::lock_guard lock(mutex_);
        if (state_ == State::Held) {
            state_ = State::Run;
        }
    }
    changed_.notify_all();
}

void WorkerHold::stop() {
    {
        const std::lock_guard lock(mutex_);
        state_ = State::Stopped;
    }
    changed_.notify_all();
}

bool WorkerHold::goOn() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Held; });
    return state_ == State::Run;
}

}  // namespace app
