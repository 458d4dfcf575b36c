// Whole-process timing for the benchmarks: a program run as people run it, from its
// start to its exit, with its output thrown away. Each run gives its wall time, the
// processor time the system charged it (user + system) and its peak resident memory.
//
//     const bench::ProcessRun run = bench::runProcess({"/usr/bin/assimp", "info", file, "-r"});
//     if (run.ok) use(run.wallMs, run.cpuMs, run.peakKb);
//
// Several runs of one command are summed up by their medians (the machines are shared
// and noisy), and a figure "above" another takes the other's median off (a tiny file's
// run stands for the program's start-up). Peak memory is right for children that
// grow larger than the process that starts them (resetPeakMemory).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessRun {
    bool ok = false;        // started, and exited with status 0
    double wallMs = 0.0;
    double cpuMs = 0.0;     // user + system
    long peakKb = 0;        // largest resident set
};

inline double monotonicMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The resident memory of this process now, in KiB (0 where the system does not say).
inline long residentKb()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// A child started from this process begins its peak memory figure at this process's
// peak (the system counts the address space the child starts in), so the peak is
// set back to what this process holds now before every start. The figure of a child
// is then right as long as this process holds less than the child ever does.
inline void resetPeakMemory()
{
    if (FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

inline ProcessRun runProcess(const std::vector<std::string>& command)
{
    ProcessRun run;
    resetPeakMemory();
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = monotonicMs();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.wallMs = monotonicMs() - start;
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The medians of several runs of one command.
struct ProcessFigures {
    int runs = 0;           // runs that succeeded
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double peakKb = 0.0;

    static ProcessFigures of(const std::vector<ProcessRun>& runs)
    {
        std::vector<double> wall, cpu, peak;
        for (const ProcessRun& run : runs) {
            if (!run.ok)
                continue;
            wall.push_back(run.wallMs);
            cpu.push_back(run.cpuMs);
            peak.push_back(static_cast<double>(run.peakKb));
        }
        ProcessFigures f;
        f.runs = static_cast<int>(wall.size());
        f.wallMs = median(wall);
        f.cpuMs = median(cpu);
        f.peakKb = median(peak);
        return f;
    }
};

// The directory of this executable, with its last slash.
inline std::string executableDirectory()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "./";
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1);
}

// Whether a program of this name is found on the PATH.
inline bool onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace bench
