// ManualResetEvent: a flag one thread raises and others wait for, as a Win32
// manual-reset event behaves: once set it stays set (every wait returns at once)
// until reset().
//
//     ManualResetEvent stop;
//     worker:  while (!stop.wait(10)) doSomeWork();    // polls, 10 ms pacing
//     owner:   stop.set(); worker.join();
//
// All operations are thread-safe. A mutex and a condition variable underneath.
#pragma once

#include <condition_variable>
#include <mutex>

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : signalled_(signalled) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set();                         // wakes every waiter
    void reset();
    bool isSet() const;
    // Waits until the event is set or the time runs out; true when set. A negative
    // time waits for as long as it takes; 0 only looks.
    bool wait(int milliseconds);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_;
};
