/*
 * Turns file changes below one folder into a list of relative names, each held back until its file
 * has gone quiet. Either poll() drains inotify events itself or a scan thread compares snapshots;
 * both paths end in note(), which stamps a name in pending_, and poll() hands out names whose
 * stamp is old enough. The scan thread and the caller share pending_, so it is touched only under
 * mutex_. watch() sets folder_ before a source starts, and stop() ends the source before emptying
 * pending_.
 */
#include "engine/platform/file_watcher.h"

#include <filesystem>
#include <system_error>

#if defined(__linux__)
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;

FileWatcher::FileWatcher(Method method) : method_(method)
{
#if !defined(__linux__)
    // Replacing the requested method here makes method() tell what really runs and keeps poll()
    // away from the kernel path.
    method_ = kPolling;
#endif
}

FileWatcher::~FileWatcher()
{
    stop();
}

bool FileWatcher::watch(const std::string& folder, std::string& error)
{
    // An earlier scan thread reads folder_, and assigning to a std::thread that is still joinable
    // terminates the program, so the old watch ends first.
    stop();
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) {
        error = "'" + folder + "' is not a folder";
        return false;
    }
    folder_ = folder;
#if defined(__linux__)
    if (method_ == kKernel) {
        // Non-blocking, so that the read inside poll() returns at once when no event waits.
        descriptor_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (descriptor_ < 0) {
            error = std::string("cannot watch files: ") + std::strerror(errno);
            return false;
        }
        // Only a failure on the top folder arrives here. The message is built before stop(), whose
        // close() may change errno.
        if (!watchFolderTree("")) {
            error = "cannot watch '" + folder + "': " + std::strerror(errno);
            stop();
            return false;
        }
        watching_ = true;
        return true;
    }
#endif
    // stop() leaves this flag set after ending a thread; without the reset a new scanLoop() would
    // end after its first scan.
    stopScanning_ = false;
    try {
        scanner_ = std::thread(&FileWatcher::scanLoop, this);
    } catch (const std::system_error& e) {
        error = std::string("cannot start the file scan: ") + e.what();
        return false;
    }
    watching_ = true;
    return true;
}

void FileWatcher::stop()
{
    if (scanner_.joinable()) {
        stopScanning_ = true;
        scanner_.join();
    }
#if defined(__linux__)
    if (descriptor_ >= 0)
        close(descriptor_);
#endif
    descriptor_ = -1;
    folders_.clear();
    watching_ = false;
    // Locked only after the join: the scan thread may need this mutex in note() to finish, so
    // holding it earlier could deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

bool FileWatcher::poll(std::vector<std::string>& changed)
{
    if (!watching_)
        return false;
    if (method_ == kKernel)
        readKernelEvents();
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty())
        return false;
    const Clock::time_point now = Clock::now();
    bool any = false;
    // A file noted at 0 ms and again at 100 ms stays pending at 200 ms, being 100 ms old, and is
    // handed out from 220 ms on.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now - it->second < kSettleTime) {
            ++it;
            continue;
        }
        changed.push_back(it->first);
        it = pending_.erase(it);
        any = true;
    }
    return any;
}

void FileWatcher::note(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Overwriting the time restarts the quiet period and merges repeated changes into one entry.
    pending_[name] = Clock::now();
}

// [SECTION] inotify

bool FileWatcher::watchFolderTree(const std::string& relative)
{
#if defined(__linux__)
    const std::string path = relative.empty() ? folder_ : folder_ + "/" + relative;
    const uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_CREATE;
    const int watch = inotify_add_watch(descriptor_, path.c_str(), mask | IN_ONLYDIR);
    if (watch < 0)
        return false;
    // The watch exists before the folder is listed, so a subfolder made meanwhile is listed or
    // reported. Adding a folder already watched returns the same number, so a folder renamed
    // inside the tree gets its new name here.
    folders_[watch] = relative;
    std::error_code failure;
    for (fs::directory_iterator it(path, failure), end; !failure && it != end; it.increment(failure)) {
        std::error_code kind;
        // is_directory() follows links, hence the second test: linked folders are not entered,
        // which avoids cycles.
        if (it->is_directory(kind) && !it->is_symlink(kind)) {
            const std::string name = it->path().filename().string();
            watchFolderTree(relative.empty() ? name : relative + "/" + name);
        }
    }
    return true;
#else
    (void)relative;
    return false;
#endif
}

void FileWatcher::readKernelEvents()
{
#if defined(__linux__)
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(descriptor_, buffer, sizeof buffer);
        if (length <= 0)
            return;         // nothing (EAGAIN) or a failure: try again next time
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const inotify_event& event = *reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length, a header plus event.len bytes of name. Stepping on before
            // the tests lets every continue below reach the next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            const auto folder = folders_.find(event.wd);
            if (folder == folders_.end() || event.len == 0)
                continue;
            const std::string name = folder->second.empty() ? std::string(event.name)
                                                            : folder->second + "/" + event.name;
            if (event.mask & IN_ISDIR) {
                if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
                    watchFolderTree(name);
                    noteFilesBelow(name);   // written before its watch began
                }
                continue;
            }
            // A file just made is still being written: its close tells.
            if (event.mask & IN_CREATE)
                continue;
            note(name);
        }
    }
#endif
}

void FileWatcher::noteFilesBelow(const std::string& relative)
{
    std::error_code failure;
    const fs::path root(folder_);
    for (fs::recursive_directory_iterator it(root / relative, failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code kind;
        if (it->is_regular_file(kind))
            note(it->path().lexically_relative(root).generic_string());
    }
}

// [SECTION] Polling

void FileWatcher::scanLoop()
{
    std::map<std::string, Stamp> stamps;
    // The first scan only sets the baseline; files already there are not reported.
    scan(stamps, false);
    while (!stopScanning_) {
        // Sleeping in 20 ms slices lets stop() join soon instead of waiting out the whole
        // interval.
        for (auto waited = std::chrono::milliseconds(0); waited < kPollInterval && !stopScanning_;
             waited += std::chrono::milliseconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!stopScanning_)
            scan(stamps, true);
    }
}

void FileWatcher::scan(std::map<std::string, Stamp>& stamps, bool report)
{
    std::map<std::string, Stamp> now;
    std::error_code failure;
    const fs::path root(folder_);
    for (fs::recursive_directory_iterator it(root, failure), end; !failure && it != end; it.increment(failure)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        Stamp stamp;
        stamp.size = static_cast<long long>(it->file_size(kind));
        const auto written = it->last_write_time(kind);
        stamp.modified = static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch()).count());
        now[it->path().lexically_relative(root).generic_string()] = stamp;
    }
    if (report) {
        for (const auto& [name, stamp] : now) {
            const auto before = stamps.find(name);
            // Any difference counts, so an older copy put back, with an earlier time, is reported
            // too.
            if (before == stamps.end() || before->second.size != stamp.size || before->second.modified != stamp.modified)
                note(name);
        }
        for (const auto& [name, stamp] : stamps)
            if (!now.count(name))
                note(name);
    }
    stamps.swap(now);
}
