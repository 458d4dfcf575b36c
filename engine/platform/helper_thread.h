// HelperThread: a thread that works beside the one that starts it, kept off the
// starter's core (where the system lets the program say so) until widen(). Left to
// itself, a new thread tends to start queued on its creator's core and to wait there
// for a millisecond or more before it is moved, and a thread that waits briefly (for
// a page, say) tends to be woken on the core of the thread it waited for: a helper
// meant to share the work must run beside its starter, not after it.
//
//     HelperThread helper([&] { readAhead(); });
//     ...                     // this thread's share
//     helper.widen();         // from now on it may run on any core the process may
//     helper.join();          // also on destruction
#pragma once

#include <functional>
#include <memory>

class HelperThread {
public:
    explicit HelperThread(std::function<void()> body);
    ~HelperThread();                        // joins
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void widen();
    void join();

    // The cores this process may run on (at least 1): a helper on a process held to
    // one core only takes turns with its starter.
    static int coresAvailable();

private:
    struct State;
    static void* run(void* state);
    std::unique_ptr<State> state_;
};
