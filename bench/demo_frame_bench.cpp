// One whole Demo frame at 800 x 600 on the software renderer (offscreen, fixed step),
// in the middle of the show: the two figures, the animated scene with its culling, the
// 1004 falling flakes sorted and drawn as halos, the ornaments and the credits.
//
//   DemoFrame       the whole frame, finished (frame, present, glFinish): wall time
//   DemoOwnWork     the next frames sampled on the main thread's CPU clock: the share
//                   of samples with no GL driver code on the stack (the Demo's and the
//                   engine's own work: figures, animation, culling, the halo sort, the
//                   flakes' sway) times the main thread's CPU time a frame (from
//                   DemoFrame, which runs without the sampling's own cost)
//
// Data: the archive appended to build/kelvane, or --data DIR (a data folder); without
// the production's scene in the archive it falls back to the tests' stand-in folder.
// Run from the build directory (the fonts are there): build/bench/demo_frame_bench.
#include "bench/bench_options.h"
#include "demo/demo.h"
#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/render/mesh.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kStep = 0.04;              // seconds a frame (25 fps capture)
constexpr float kMeasureFrom = 120.0f;      // demo seconds: snow and credits running
constexpr int kFrames = 400;                // per benchmark: 16 s of the show

std::string gDataFolder;
double gMainCpuPerFrame = 0.0;              // seconds, measured by DemoFrame without sampling

// --- the Demo, loaded once and brought to the middle of the show ---------------------

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool startData(const std::string& folder)
{
    if (!folder.empty())
        return vfs_init(folder.c_str(), VFS_PLAIN);
    return vfs_init(KELVANE_BINARY_DIR "/kelvane", 0);
}

// Loaded once, destroyed by main() before the process ends: its GL context, threads
// and archive must go while the libraries beneath them are still there.
std::unique_ptr<Demo> instance;

Demo* demo()
{
    static bool tried = false;
    if (tried)
        return instance.get();
    tried = true;
    fullscreenChoice = false;
    highResolutionChoice = true;
    quitFlag = false;
    for (int attempt = 0; attempt < 2 && !instance; attempt++) {
        const std::string folder = attempt == 0 ? gDataFolder : std::string(KELVANE_SOURCE_DIR "/tests/fixtures/show/data");
        if (attempt == 1 && !gDataFolder.empty())
            break;
        if (!startData(folder))
            continue;
        TimeSource::setFixedStep(kStep);
        instance = std::make_unique<Demo>();
        if (!instance->loadStep(0) || instance->hasError()) {
            std::fprintf(stderr, "demo_frame_bench: %s does not load: %s\n", folder.empty() ? "the archive" : folder.c_str(),
                         instance->errorText() ? instance->errorText() : "");
            instance->stop();
            instance.reset();
            vfs_shutdown();
            quitFlag = false;
            continue;
        }
        std::fprintf(stderr, "demo_frame_bench: data from %s\n", folder.empty() ? "the archive" : folder.c_str());
    }
    if (!instance)
        return nullptr;
    instance->start();
    // To the middle of the show in big steps (the figures catch up in 25 ms steps).
    TimeSource::setFixedStep(0.5);
    while (instance->demoTime < kMeasureFrom - 1.0f) {
        instance->frame();
        instance->viewport->present();
    }
    TimeSource::setFixedStep(kStep);
    while (instance->demoTime < kMeasureFrom) {
        instance->frame();
        instance->viewport->present();
    }
    return instance.get();
}

void oneFrame(Demo& d)
{
    d.frame();
    d.viewport->present();
    glFinish();
}

// --- a sampling profiler on the main thread's CPU clock --------------------------------

class DriverSampler {
public:
    static constexpr int kMaxSamples = 1 << 17;
    static constexpr int kDepth = 48;

    bool start()
    {
        samples_.assign(static_cast<size_t>(kMaxSamples) * kDepth, nullptr);
        depths_.assign(kMaxSamples, 0);
        count_ = 0;
        instance_ = this;
        void* warm[4];
        backtrace(warm, 4);         // the unwinder loads on first use, never in the handler
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, nullptr);
        const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));

        // A sample every 0.25 ms of this thread's CPU time from the kernel's task clock;
        // where that is not allowed, a CPU-clock timer (as fine as the kernel's tick).
        perf_event_attr attr{};
        attr.type = PERF_TYPE_SOFTWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_SW_TASK_CLOCK;
        attr.sample_period = 250000;        // nanoseconds
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.wakeup_events = 1;
        perf_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
        if (perf_ >= 0) {
            f_owner_ex owner{F_OWNER_TID, thread};
            if (fcntl(perf_, F_SETFL, O_ASYNC) == 0 && fcntl(perf_, F_SETSIG, SIGPROF) == 0 &&
                fcntl(perf_, F_SETOWN_EX, &owner) == 0 && ioctl(perf_, PERF_EVENT_IOC_RESET, 0) == 0 &&
                ioctl(perf_, PERF_EVENT_IOC_REFRESH, 1) == 0)
                return true;
            close(perf_);
            perf_ = -1;
        }
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGPROF;
        event._sigev_un._tid = thread;
        if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) != 0)
            return false;
        timerActive_ = true;
        itimerspec period{};
        period.it_interval.tv_nsec = 250000;
        period.it_value = period.it_interval;
        return timer_settime(timer_, 0, &period, nullptr) == 0;
    }

    void stop()
    {
        if (perf_ >= 0) {
            ioctl(perf_, PERF_EVENT_IOC_DISABLE, 0);
            close(perf_);
            perf_ = -1;
        }
        if (timerActive_)
            timer_delete(timer_);
        timerActive_ = false;
        signal(SIGPROF, SIG_IGN);
    }

    const char* source() const { return timerActive_ ? "CPU-clock timer" : "perf task clock"; }

    // Samples with and without GL driver code on their stack.
    void classify(long& own, long& driver) const
    {
        own = driver = 0;
        const int n = std::min(count_.load(), kMaxSamples);
        for (int i = 0; i < n; i++) {
            bool inDriver = false;
            for (int k = 0; k < depths_[i] && !inDriver; k++)
                inDriver = isDriver(samples_[static_cast<size_t>(i) * kDepth + k], k == 0);
            (inDriver ? driver : own)++;
        }
    }

private:
    static bool isDriver(void* address, bool interrupted)
    {
        Dl_info info;
        if (!dladdr(address, &info) || !info.dli_fname)
            return interrupted;     // anonymous memory: code the driver compiled at run time
        const char* name = std::strrchr(info.dli_fname, '/');
        name = name ? name + 1 : info.dli_fname;
        if (std::strncmp(name, "libGLU", 6) == 0)
            return false;
        static const char* const kDriver[] = {"libGL", "libOpenGL", "libEGL", "libgallium", "libLLVM", "libglapi", "libgbm", "libdrm"};
        for (const char* prefix : kDriver)
            if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
                return true;
        return std::strstr(name, "_dri.so") != nullptr;
    }

    static void onSignal(int, siginfo_t*, void* context)
    {
        DriverSampler* self = instance_;
        const int i = self->count_.fetch_add(1);
        if (i >= kMaxSamples) {
            if (self->perf_ >= 0)
                ioctl(self->perf_, PERF_EVENT_IOC_REFRESH, 1);
            return;
        }
        void** slot = &self->samples_[static_cast<size_t>(i) * kDepth];
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
        slot[0] = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
        self->depths_[i] = 1 + backtrace(slot + 1, kDepth - 1);
        if (self->perf_ >= 0)
            ioctl(self->perf_, PERF_EVENT_IOC_REFRESH, 1);     // arm the next overflow
    }

    static inline DriverSampler* instance_ = nullptr;
    int perf_ = -1;
    timer_t timer_{};
    bool timerActive_ = false;
    std::vector<void*> samples_;
    std::vector<int> depths_;
    std::atomic<int> count_{0};
};

// --- benchmarks -------------------------------------------------------------------------

void DemoFrame(benchmark::State& state)
{
    Demo* d = demo();
    if (!d) {
        state.SkipWithError("the Demo does not load");
        return;
    }
    const double cpu0 = threadCpuSeconds();
    for (auto _ : state)
        oneFrame(*d);
    gMainCpuPerFrame = (threadCpuSeconds() - cpu0) / static_cast<double>(state.iterations());
    state.counters["main_cpu_ms"] = gMainCpuPerFrame * 1e3;
    state.counters["demo_s"] = d->demoTime;
    state.counters["halos"] = d->scene->halos().count();
    int drawn = 0;
    const ObjectList& halos = d->scene->halos();
    for (CListObject* o = halos.head(); o; o = halos.nextOf(o))
        drawn += static_cast<const Mesh*>(o)->isShown() && static_cast<const Mesh*>(o)->isVisible();
    state.counters["halos_in_view"] = drawn;
}

void DemoOwnWork(benchmark::State& state)
{
    Demo* d = demo();
    if (!d) {
        state.SkipWithError("the Demo does not load");
        return;
    }
    DriverSampler sampler;
    if (!sampler.start()) {
        state.SkipWithError("no CPU-clock timer");
        return;
    }
    const double cpu0 = threadCpuSeconds();
    int frames = 0;
    for (auto _ : state) {
        oneFrame(*d);
        frames++;
    }
    const double cpu = threadCpuSeconds() - cpu0;
    sampler.stop();
    long own = 0, driver = 0;
    sampler.classify(own, driver);
    const double total = static_cast<double>(own + driver);
    const double ownShare = total > 0 ? own / total : 0.0;
    // The sampling itself costs CPU time: the share comes from the samples, the time
    // it is a share of from the same frames run without them (DemoFrame).
    const double mainCpu = gMainCpuPerFrame > 0.0 ? gMainCpuPerFrame : (frames ? cpu / frames : 0.0);
    state.counters["own_ms"] = mainCpu * ownShare * 1e3;
    state.counters["own_share"] = ownShare;
    state.counters["samples"] = total;
    std::fprintf(stderr, "demo_frame_bench: %ld of %.0f samples (%s) outside the GL driver\n", own, total,
                 sampler.source());
}

BENCHMARK(DemoFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoOwnWork)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const int status = bench::runBenchmarks(argc, argv, {{"--data=", &gDataFolder}});
    if (instance) {
        instance->stop();
        instance.reset();
        vfs_shutdown();
    }
    return status;
}
