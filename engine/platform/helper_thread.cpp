#include "engine/platform/helper_thread.h"

#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

struct HelperThread::State {
    std::function<void()> body;
#if defined(__linux__)
    pthread_t thread{};
    bool running = false;
    cpu_set_t everywhere;               // the cores the process may use
    bool narrowed = false;              // started on fewer of them
#else
    std::thread thread;
#endif
};

#if defined(__linux__)

void* HelperThread::run(void* context)
{
    auto* state = static_cast<State*>(context);
    state->body();
    return nullptr;
}

HelperThread::HelperThread(std::function<void()> body) : state_(std::make_unique<State>())
{
    state_->body = std::move(body);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof state_->everywhere, &state_->everywhere) == 0 &&
        here < CPU_SETSIZE && CPU_ISSET(here, &state_->everywhere) && CPU_COUNT(&state_->everywhere) > 1) {
        cpu_set_t elsewhere = state_->everywhere;
        CPU_CLR(here, &elsewhere);
        state_->narrowed = pthread_attr_setaffinity_np(&attributes, sizeof elsewhere, &elsewhere) == 0;
    }
    int started = pthread_create(&state_->thread, &attributes, &HelperThread::run, state_.get());
    if (started != 0 && state_->narrowed) {
        // Refused with the narrower set: started as any thread.
        state_->narrowed = false;
        pthread_attr_destroy(&attributes);
        pthread_attr_init(&attributes);
        started = pthread_create(&state_->thread, &attributes, &HelperThread::run, state_.get());
    }
    pthread_attr_destroy(&attributes);
    if (started != 0)
        throw std::system_error(started, std::generic_category(), "cannot start a helper thread");
    state_->running = true;
}

void HelperThread::widen()
{
    if (state_->running && state_->narrowed) {
        pthread_setaffinity_np(state_->thread, sizeof state_->everywhere, &state_->everywhere);
        state_->narrowed = false;
    }
}

void HelperThread::join()
{
    if (state_->running) {
        pthread_join(state_->thread, nullptr);
        state_->running = false;
    }
}

#else

HelperThread::HelperThread(std::function<void()> body) : state_(std::make_unique<State>())
{
    state_->body = std::move(body);
    state_->thread = std::thread(state_->body);
}

void HelperThread::widen() {}

void HelperThread::join()
{
    if (state_->thread.joinable())
        state_->thread.join();
}

#endif

HelperThread::~HelperThread() { join(); }

int HelperThread::coresAvailable()
{
#if defined(__linux__)
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return CPU_COUNT(&cores) > 0 ? CPU_COUNT(&cores) : 1;
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
