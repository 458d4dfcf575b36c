// Recording speed: the demo recorded headless (--record) beside a plain headless run
// of the same frames (--windowed at the same fixed step, nothing read back or
// encoded), at 640x480, 1280x720 and 1920x1080 over a span of the show with the snow,
// the credits and both figures. For each size, in one run of the benchmark:
//   record  the recording's speed against real time from its first frame (its own
//           summary), the whole process's wall time, the cores it kept busy (processor
//           time over wall time) and the file's size
//   plain   the plain run's wall time and cores
//   ratio   record wall / plain wall, pair by pair (median): what recording costs
//           over drawing the same frames
// The two runs alternate, R pairs a size (default 3; the machine is shared: medians).
//
//     build/bench/record_bench [--from T] [--seconds S] [--fps N] [--runs R] [--msaa N]
//                              [--preset NAME] [--presets | --frame-cost] [WxH ...]
//
// --presets records the first size once with each of x264's presets instead (time and
// file size a preset). --frame-cost measures what multisampling costs a frame instead:
// plain runs with one and with four samples a pixel at 640x480, 800x600 and 1920x1080
// (or the sizes given), each less a run of the same start that ends at once (loading),
// over the frames drawn. The program recorded is build/kelvane with its archive; pin it
// with taskset (and LP_NUM_THREADS) to measure on fewer cores.
#include <getopt.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    bool ok = false;
    double wallSeconds = 0, cpuSeconds = 0;
    double speed = 0;               // recordings: x real time from the first frame
    double megabytes = 0;           // recordings: the file
    std::string err;
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs build/kelvane with `arguments` in a scratch folder, stderr kept.
Run runDemo(const std::vector<std::string>& arguments, const std::string& folder)
{
    const std::string program = std::string(KELVANE_BINARY_DIR) + "/kelvane";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string errPath = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Run run;
    const double start = now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = now() - start;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const size_t real = run.err.rfind("x real time (loading");
    if (real != std::string::npos) {
        const size_t comma = run.err.rfind(", ", real);
        run.speed = std::atof(run.err.c_str() + comma + 2);
    }
    return run;
}

struct Options {
    double from = 100.0, seconds = 10.0;
    int fps = 30, runs = 3, msaa = -1;
    std::string preset;
};

std::vector<std::string> common(const Options& o, const std::string& mode)
{
    char from[32], to[32];
    std::snprintf(from, sizeof from, "%g", o.from);
    std::snprintf(to, sizeof to, "%g", o.from + o.seconds);
    std::vector<std::string> a = {"--mode", mode, "--start-at", from, "--quit-at", to};
    if (o.msaa >= 0)
        a.insert(a.end(), {"--msaa", std::to_string(o.msaa)});
    return a;
}

Run record(const Options& o, const std::string& mode, const std::string& preset, const std::string& folder)
{
    std::vector<std::string> a = common(o, mode);
    const std::string file = folder + "/bench.mp4";
    a.insert(a.end(), {"--record", file, "--fps", std::to_string(o.fps)});
    if (o.msaa < 0)
        a.insert(a.end(), {"--msaa", "4"});    // the recording's default, said for the plain run too
    if (!preset.empty())
        a.insert(a.end(), {"--preset", preset});
    Run run = runDemo(a, folder);
    struct stat info {};
    if (stat(file.c_str(), &info) == 0)
        run.megabytes = static_cast<double>(info.st_size) / 1e6;
    std::remove(file.c_str());
    return run;
}

Run plain(const Options& o, const std::string& mode, const std::string& folder)
{
    std::vector<std::string> a = common(o, mode);
    char step[32];
    std::snprintf(step, sizeof step, "%.17g", 1.0 / o.fps);
    a.insert(a.end(), {"--windowed", "--frame-step", step});
    if (o.msaa < 0)
        a.insert(a.end(), {"--msaa", "4"});
    return runDemo(a, folder);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool failed(const Run& run, const char* what, const std::string& mode)
{
    if (run.ok)
        return false;
    std::fprintf(stderr, "record_bench: the %s run at %s failed:\n%s", what, mode.c_str(), run.err.c_str());
    return true;
}

int comparePlain(const Options& o, const std::vector<std::string>& modes, const std::string& folder)
{
    std::printf("%g s of the show from %g s at %d fps, %s, median of %d pairs\n", o.seconds, o.from, o.fps,
                o.msaa < 0 ? "4 samples a pixel" : (std::to_string(o.msaa) + " samples a pixel").c_str(), o.runs);
    std::printf("%-10s | %8s %8s %6s %8s | %8s %6s | %6s\n", "mode", "x real", "wall", "cores", "MB", "wall", "cores",
                "ratio");
    for (const std::string& mode : modes) {
        std::vector<double> speed, recWall, recCores, plainWall, plainCores, ratio, size;
        for (int i = 0; i < o.runs; i++) {
            const Run r = record(o, mode, o.preset, folder);
            const Run p = plain(o, mode, folder);
            if (failed(r, "recording", mode) || failed(p, "plain", mode))
                return 1;
            speed.push_back(r.speed);
            recWall.push_back(r.wallSeconds);
            recCores.push_back(r.cpuSeconds / r.wallSeconds);
            plainWall.push_back(p.wallSeconds);
            plainCores.push_back(p.cpuSeconds / p.wallSeconds);
            ratio.push_back(r.wallSeconds / p.wallSeconds);
            size.push_back(r.megabytes);
        }
        std::printf("%-10s | %7.2fx %7.2fs %6.2f %8.1f | %7.2fs %6.2f | %5.2fx\n", mode.c_str(), median(speed),
                    median(recWall), median(recCores), median(size), median(plainWall), median(plainCores), median(ratio));
        std::fflush(stdout);
    }
    return 0;
}

int frameCost(const Options& o, const std::vector<std::string>& modes, const std::string& folder)
{
    std::printf("%g s of the show from %g s at %d fps, plain headless runs, median of %d runs\n", o.seconds, o.from, o.fps,
                o.runs);
    std::printf("%-10s | %12s %12s | %6s\n", "mode", "1 sample", "4 samples", "cost");
    const double frames = o.seconds * o.fps;
    for (const std::string& mode : modes) {
        double perFrame[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            Options run = o, start = o;
            run.msaa = start.msaa = k == 0 ? 0 : 4;
            start.seconds = 0.0;
            std::vector<double> ms;
            for (int i = 0; i < o.runs; i++) {
                const Run whole = plain(run, mode, folder);
                const Run loading = plain(start, mode, folder);
                if (failed(whole, "plain", mode) || failed(loading, "plain", mode))
                    return 1;
                ms.push_back((whole.wallSeconds - loading.wallSeconds) * 1e3 / frames);
            }
            perFrame[k] = median(ms);
        }
        std::printf("%-10s | %9.1f ms %9.1f ms | %5.2fx\n", mode.c_str(), perFrame[0], perFrame[1],
                    perFrame[1] / std::max(perFrame[0], 1e-9));
        std::fflush(stdout);
    }
    return 0;
}

int comparePresets(const Options& o, const std::string& mode, const std::string& folder)
{
    static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow"};
    std::printf("%g s of the show from %g s at %s, %d fps, median of %d runs a preset\n", o.seconds, o.from, mode.c_str(),
                o.fps, o.runs);
    std::printf("%-10s | %8s %8s %6s %8s\n", "preset", "x real", "wall", "cores", "MB");
    for (const char* preset : kPresets) {
        std::vector<double> speed, wall, cores, size;
        for (int i = 0; i < o.runs; i++) {
            const Run r = record(o, mode, preset, folder);
            if (failed(r, "recording", mode))
                return 1;
            speed.push_back(r.speed);
            wall.push_back(r.wallSeconds);
            cores.push_back(r.cpuSeconds / r.wallSeconds);
            size.push_back(r.megabytes);
        }
        std::printf("%-10s | %7.2fx %7.2fs %6.2f %8.1f\n", preset, median(speed), median(wall), median(cores), median(size));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    bool presets = false, costs = false;
    static const option options[] = {
        {"from", required_argument, nullptr, 'f'},    {"seconds", required_argument, nullptr, 's'},
        {"fps", required_argument, nullptr, 'r'},     {"runs", required_argument, nullptr, 'n'},
        {"msaa", required_argument, nullptr, 'm'},    {"preset", required_argument, nullptr, 'p'},
        {"presets", no_argument, nullptr, 'P'},       {"frame-cost", no_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        switch (c) {
        case 'f': o.from = std::atof(optarg); break;
        case 's': o.seconds = std::atof(optarg); break;
        case 'r': o.fps = std::atoi(optarg); break;
        case 'n': o.runs = std::max(1, std::atoi(optarg)); break;
        case 'm': o.msaa = std::atoi(optarg); break;
        case 'p': o.preset = optarg; break;
        case 'P': presets = true; break;
        case 'c': costs = true; break;
        default:
            std::printf("Usage: record_bench [--from T] [--seconds S] [--fps N] [--runs R] [--msaa N] [--preset NAME] "
                        "[--presets | --frame-cost] [WxH ...]\n");
            return c == 'h' ? 0 : 2;
        }
    }
    std::vector<std::string> modes;
    for (int i = optind; i < argc; i++)
        modes.push_back(argv[i]);
    if (modes.empty())
        modes = presets ? std::vector<std::string>{"1920x1080"}
                : costs ? std::vector<std::string>{"640x480", "800x600", "1920x1080"}
                        : std::vector<std::string>{"640x480", "1280x720", "1920x1080"};
    char folder[] = "/tmp/kelvane-record-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const int status = presets ? comparePresets(o, modes[0], folder)
                       : costs ? frameCost(o, modes, folder)
                               : comparePlain(o, modes, folder);
    std::remove((std::string(folder) + "/stderr.txt").c_str());
    rmdir(folder);
    return status;
}
