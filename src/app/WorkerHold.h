#pragma once

#include <condition_variable>
#include <mutex>

namespace app {

// A worker thread's hold while the user is asked whether to stop it, and its stop: the
// worker calls goOn() between steps, which waits while held and is false once stopped.
class WorkerHold {
public:
    void start();  // a new run: going on
    void hold();
    void resume();
    void stop();
    bool goOn();

private:
    enum class State { Run, Held, Stopped };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Run;
};

}  // namespace app
