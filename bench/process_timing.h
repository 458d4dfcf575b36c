// Whole-process timing for the benchmarks: a program run as people run it, from its
// start to its exit, with its output thrown away. Each run gives its wall time, the
// processor time the system charged it (user + system) and its peak resident memory.
//
//     const bench::ProcessRun run = bench::runProcess({"/usr/bin/assimp", "info", file, "-r"});
//     if (run.ok) use(run.wallMs, run.cpuMs, run.peakKb);
//
// Several runs of one command are summed up by their medians (the machines are shared
// and noisy), and a figure "above" another takes the other's median off (a tiny file's
// run stands for the program's start-up). The programs are started through
// peak_runner, built beside the benchmarks (see there why).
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

// Runs the command (looked up on the PATH) through peak_runner, which reports the
// command's own processor time and peak memory; the wall time is taken here. The
// entries of environment ("NAME=VALUE") are added to this process's environment for
// the run. startMs, when given, receives the monotonic clock just before the start.
inline ProcessRun runProcess(const std::vector<std::string>& command,
                             const std::vector<std::string>& environment = {}, double* startMs = nullptr)
{
    ProcessRun run;
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry; entry++)
        envp.push_back(*entry);
    envp.push_back(nullptr);
    const std::string runner = executableDirectory() + "peak_runner";
    std::vector<char*> argv{const_cast<char*>(runner.c_str())};
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe(report) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    const double start = monotonicMs();
    if (startMs)
        *startMs = start;
    pid_t pid;
    const int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(report[1]);
    if (spawned != 0) {
        close(report[0]);
        return run;
    }
    char line[128] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof line - 1 && (n = read(report[0], line + got, sizeof line - 1 - got)) > 0;)
        got += static_cast<size_t>(n);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.wallMs = monotonicMs() - start;
    int code = -1;
    long userUs = 0, systemUs = 0, peakKb = 0;
    if (std::sscanf(line, "%d %ld %ld %ld", &code, &userUs, &systemUs, &peakKb) != 4)
        return run;
    run.cpuMs = static_cast<double>(userUs + systemUs) / 1e3;
    run.peakKb = peakKb;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && code == 0;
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
