// ParallelListReader: the list blocks of a large ASE text read on two threads. From
// its construction a helper thread looks ahead of the loading thread for the meshes'
// list blocks and reads them, cut into slices, with AseListReader; the loading
// thread's read() then applies what was read, in order, reading itself whatever is
// not read yet. The lines reach the sink exactly as AseListReader::read gives them.
//
//     ParallelListReader lists(text, size);            // starts the helper
//     ... for each list block: rest = lists.read(block, path, sink, &last);
//     lists.leaveText();                                // before the text goes
//
// Threads: read(), leaveText(), together() and dismiss() are the loading thread's.
// The helper only reads the text and its own slots; it never touches the sink. The
// text must stay until leaveText() has returned. Errors: none of its own (a sink's
// refusal is answered as by AseListReader); the constructor throws std::system_error
// when no thread can be started.
#pragma once

#include "engine/scene/ase_list_reader.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class HelperThread;

class ParallelListReader {
public:
    ParallelListReader(const char* text, size_t size);
    ~ParallelListReader();      // the helper leaves the text, ends and is joined
    ParallelListReader(const ParallelListReader&) = delete;
    ParallelListReader& operator=(const ParallelListReader&) = delete;

    // The list block at block (after its "{") under path, as AseListReader::read.
    const char* read(const char* block, std::string_view path, AseListSink& sink, const char** last);
    // Returns once the helper has left the text (which may then go); it stays for
    // other work.
    void leaveText();
    // Runs work on this thread and on the helper at once, and returns when both have
    // returned from it (or the helper never started it): work shares out its own
    // items, so that either thread stops when none is left.
    void together(const std::function<void()>& work);
    // No more work will come: the helper ends, its exit overlapping this thread's
    // last steps.
    void dismiss();

private:
    struct SlicedBlock;
    struct Slice;

    const Slice& sliceToApply(SlicedBlock& block, int index);
    // The block the helper found at start (after its "{") under path, or null (it has
    // not found it, or not yet): blocks found before start are passed. Once applied,
    // the block is given back with done().
    SlicedBlock* take(const char* start, std::string_view path);
    void done(SlicedBlock* block);
    // Moves taken_ on, waking the helper if it sleeps for want of work.
    void passOn(int taken);

    // The helper thread's side.
    void run();
    void readAhead();
    // The next list block from `from` on: its start (after the "{") and the path it is
    // read under; null when the text holds no more.
    const char* findBlock(const char* from, std::string_view* path) const;
    // Where to look for the block after the newest one found: after its end, found the
    // long way if no reader has reached it yet. Null when it has no end.
    const char* afterNewest(int found);

    // Far enough ahead for the helper to read on while the loading thread does the rest
    // of a mesh; farther only spends memory and cache on lines read long before they
    // are applied.
    static constexpr int kBlocks = 8;

    const char* text_;
    const char* end_;                           // the text's NUL
    std::unique_ptr<Slice> stolen_;             // a slice read by the loading thread while the helper was held up
    std::unique_ptr<SlicedBlock> blocks_[kBlocks];
    alignas(64) std::atomic<int> found_{0};     // blocks found so far (block k in blocks_[k % kBlocks])
    alignas(64) std::atomic<int> taken_{0};     // blocks the loading thread has passed or applied
    std::atomic<const char*> reached_{nullptr}; // where the loading thread has reached
    std::atomic<bool> idle_{false};             // the helper sleeps until taken_ moves
    std::atomic<bool> leave_{false};
    std::atomic<bool> left_{false};
    std::atomic<const std::function<void()>*> task_{nullptr};
    std::atomic<bool> taskDone_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<HelperThread> thread_;     // last: started once the rest is set up
};
