// FileWatcher: which files below a folder changed on disk, for a program that shows
// what they hold while someone edits them.
//
//     FileWatcher watcher;
//     if (!watcher.watch("content/data", error)) ...;
//     every frame: if (watcher.poll(changed)) for (name : changed) reload(name);
//
// On Linux the kernel tells (inotify: a file written and closed, moved in or out,
// deleted, its times touched), in every folder below the one watched, those made
// later included; elsewhere, or when asked, a helper thread compares the files' sizes
// and times every kPollInterval. Names are relative to the watched folder with '/'
// between folders. A change is handed out once the file has been quiet for
// kSettleTime, so that an editor's save (write, rename, touch) comes out as one. A
// poll that finds nothing makes one system call at most and allocates nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileWatcher {
public:
    enum Method { kKernel, kPolling };
    static constexpr std::chrono::milliseconds kSettleTime{120};
    static constexpr std::chrono::milliseconds kPollInterval{500};

    explicit FileWatcher(Method method = kKernel);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts watching; false, with why, when the folder cannot be watched.
    bool watch(const std::string& folder, std::string& error);
    void stop();
    bool isWatching() const { return watching_; }
    Method method() const { return method_; }
    const char* methodName() const { return method_ == kKernel ? "inotify" : "polling"; }

    // Appends the files whose changes have settled since the last call (each once,
    // in name order) and answers whether there were any.
    bool poll(std::vector<std::string>& changed);

private:
    using Clock = std::chrono::steady_clock;
    struct Stamp {
        long long size = -1;
        long long modified = 0;     // nanoseconds
    };

    bool watchFolderTree(const std::string& relative);
    void readKernelEvents();
    void noteFilesBelow(const std::string& relative);
    void note(const std::string& name);
    void scanLoop();
    void scan(std::map<std::string, Stamp>& stamps, bool report);

    Method method_;
    std::string folder_;
    bool watching_ = false;
    int descriptor_ = -1;                       // inotify
    std::map<int, std::string> folders_;        // inotify watch -> folder relative to folder_ ("" for it)
    std::mutex mutex_;                          // guards pending_ (the scan thread adds to it)
    std::map<std::string, Clock::time_point> pending_;     // name -> last change
    std::thread scanner_;
    std::atomic<bool> stopScanning_{false};
};
