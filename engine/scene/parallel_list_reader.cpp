#include "engine/scene/parallel_list_reader.h"

#include "engine/platform/helper_thread.h"
#include "engine/scene/ase_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace ase;

namespace {

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins, then yields, until the helper sets flag: it is at most a slice's reading or
// a mesh's finishing away.
void waitFor(const std::atomic<bool>& flag)
{
    for (int spins = 1; !flag.load(std::memory_order_acquire); spins++) {
        if (spins % 64 == 0)
            std::this_thread::yield();
        else
            spinPause();
    }
}

// Slices of about this many bytes: larger ones mean fewer hand-overs between the
// threads, until a slice no longer stays in the cache between its reading and its
// applying.
constexpr std::ptrdiff_t kSliceBytes = 32 * 1024;
// Many times a slice's reading: when the helper has held the one to apply next for
// this long, it has been stopped (its core lent elsewhere), and the slice is read by
// the loading thread instead.
constexpr std::chrono::microseconds kPatience(100);
// The helper waits this long for work before it sleeps.
constexpr std::chrono::microseconds kHelperSpin(300);

// The list blocks a helper looks for, and the path each is read under.
constexpr std::string_view kListBlockPaths[] = {
    "*GEOMOBJECT*MESH*MESH_VERTEX_LIST", "*GEOMOBJECT*MESH*MESH_TVERTLIST", "*GEOMOBJECT*MESH*MESH_FACE_LIST",
    "*GEOMOBJECT*MESH*MESH_TFACELIST",   "*GEOMOBJECT*MESH*MESH_NORMALS",
};
constexpr std::string_view kMeshPath = "*GEOMOBJECT*MESH";

// A line as a slice keeps it, small: the lines cross from the reading core to the
// applying one, and fewer bytes cross faster.
struct SliceLine {
    uint32_t keyAndId;              // the key's offset from the slice's start, then the id's byte
    int32_t number;
    union {
        int32_t corners[3];
        float xyz[3];
    };

    // A line read in the slice starting at begin (its key within 2^24 bytes).
    SliceLine(const AseListReader::TakenLine& line, const char* begin);
    KeyId id() const { return static_cast<KeyId>(keyAndId & 0xffu); }
    const char* key(const char* begin) const { return begin + (keyAndId >> 8); }
    AseListLine values() const;
};

// A slice's lines wait in one of kSlots slots until they are applied: the readers run
// at most kSlots slices ahead of the applying, and the slots are reused, so that the
// lines held cost no fresh memory. A slot's state: free; claimed by the thread reading
// a slice into it; read; or taken over (the loading thread gave up waiting and read
// the slice itself, and the slot is free once its late reader has left it).
enum SliceState : int { kFree, kClaimed, kRead, kTakenOver };

}  // namespace

struct ParallelListReader::Slice {
    std::vector<SliceLine> lines;
    const char* begin = nullptr;    // where the slice starts
    const char* end = nullptr;      // where the next slice starts
    const char* stop = nullptr;     // where reading stopped: at end when all was taken
    // Apart from the lines' bookkeeping, which its reader writes line by line while
    // the loading thread may be watching the state.
    alignas(64) std::atomic<int> state{kFree};
};

// A list block cut into slices of lines, which the helper thread and the loading
// thread read. Reading has no effect on the scene: the helper reads ahead, and the
// loading thread applies what was read, in order.
//
// Slice k starts at the first key k slices' worth of bytes into the block. Where the
// block ends is learnt as it is read: the reader of the slice that holds the block's
// "}" stops there and says so, and slices after it are then not read (one begun
// meanwhile is given up). Nothing reads the block twice to find its end.
struct ParallelListReader::SlicedBlock {
    static constexpr int kSlots = 4;
    static constexpr int kUnknown = INT_MAX;
    std::string_view path;              // the path it is read under (a constant's text)
    const char* start = nullptr;        // after the block's "{"
    const char* textEnd = nullptr;      // the text's NUL
    Slice slots[kSlots];
    // The slices the block has at most (kUnknown until a reader reached its end), and
    // its end: the lowest "}" (or NUL) a reader stopped at, null until then.
    alignas(64) std::atomic<int> count{kUnknown};
    std::atomic<const char*> close{nullptr};
    alignas(64) std::atomic<int> next{0};       // the first slice nobody has claimed
    alignas(64) std::atomic<int> applied{0};    // slices applied so far
    std::atomic<bool> passed{false};            // the loading thread is done with it

    void setUp(std::string_view path, const char* start, const char* textEnd);
    Slice& slot(int index) { return slots[index % kSlots]; }
    const char* sliceStart(int index) const;
    void read(int index, Slice& into);
    // Slice index stopped at end, the block's "}" (or the text's end): no slice after
    // it belongs to the block.
    void noteEnd(int index, const char* end);
    // Claims the next slice, when its slot is free, and reads it into the slot; false
    // when there was none to claim.
    bool readNext();
    // Claims slice index for the caller alone (it is not read into a slot): true when
    // it was the next to claim.
    bool claim(int index);
};

// [SECTION] Slices

void ParallelListReader::SlicedBlock::setUp(std::string_view blockPath, const char* first, const char* end)
{
    path = blockPath;
    start = first;
    textEnd = end;
    count.store(kUnknown, std::memory_order_relaxed);
    close.store(nullptr, std::memory_order_relaxed);
    for (Slice& s : slots)
        s.state.store(kFree, std::memory_order_relaxed);
    next.store(0, std::memory_order_relaxed);
    applied.store(0, std::memory_order_relaxed);
    passed.store(false, std::memory_order_relaxed);
}

// Slice k starts at the first key at or after k slices' worth of bytes into the block:
// every "*" starts a key, as a line's tokens, quoted or not, end at the next one. A
// slice past the block's end (which its readers have not reached yet) starts in
// whatever follows; it is given up once the end is known, and never applied.
const char* ParallelListReader::SlicedBlock::sliceStart(int index) const
{
    if (index == 0)
        return start;
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(index) * kSliceBytes;
    if (offset >= textEnd - start)
        return textEnd;
    const size_t rest = static_cast<size_t>(textEnd - start - offset);
    const char* key = static_cast<const char*>(std::memchr(start + offset, '*', rest));
    return key ? key : textEnd;
}

void ParallelListReader::SlicedBlock::noteEnd(int index, const char* end)
{
    for (int known = count.load(std::memory_order_relaxed);
         index + 1 < known && !count.compare_exchange_weak(known, index + 1, std::memory_order_release);) {
    }
    for (const char* known = close.load(std::memory_order_relaxed);
         (!known || end < known) && !close.compare_exchange_weak(known, end, std::memory_order_release);) {
    }
}

void ParallelListReader::SlicedBlock::read(int index, Slice& into)
{
    into.lines.clear();
    into.begin = sliceStart(index);
    into.end = sliceStart(index + 1);
    AseListReader reader(path.data(), static_cast<int>(path.size()));
    const char* p = into.begin;
    AseListReader::TakenLine line;
    while (p < into.end) {
        // A slice found to lie past the block's end is given up.
        if (index >= count.load(std::memory_order_relaxed))
            break;
        const AseListReader::Result r = reader.next(p, &line);
        if (r == AseListReader::kLeft)
            break;
        if (r != AseListReader::kTaken)
            continue;
        // A line kept needs its key within 2^24 bytes of the slice's start, and a
        // rotation sample has a value more than a slice line holds: the rest is left
        // to the one-line-at-a-time reading (an exported file has neither).
        static_assert(kLightRotKey < 256, "a key id fits a byte");
        if (line.key - into.begin >= (std::ptrdiff_t(1) << 24) || line.id == kGeomRotSample) {
            p = line.key;
            break;
        }
        into.lines.emplace_back(line, into.begin);
    }
    into.stop = p;
    if (*p == '}' || *p == '\0')
        noteEnd(index, p);
}

SliceLine::SliceLine(const AseListReader::TakenLine& line, const char* begin)
    : keyAndId(static_cast<uint32_t>(line.key - begin) << 8 | static_cast<uint32_t>(line.id)),
      number(line.values.number)
{
    if (line.id == kFace || line.id == kTFace) {
        for (int i = 0; i < 3; i++)
            corners[i] = line.values.corners[i];
    } else {
        xyz[0] = line.values.x;
        xyz[1] = line.values.y;
        xyz[2] = line.values.z;
    }
}

AseListLine SliceLine::values() const
{
    AseListLine line;
    line.number = number;
    if (id() == kFace || id() == kTFace) {
        for (int i = 0; i < 3; i++)
            line.corners[i] = corners[i];
    } else {
        line.x = xyz[0];
        line.y = xyz[1];
        line.z = xyz[2];
    }
    return line;
}

bool ParallelListReader::SlicedBlock::readNext()
{
    // Slice index may go into its slot once the slice before it there is applied and
    // its reader has left the slot.
    int index = next.load(std::memory_order_relaxed);
    do {
        if (index >= count.load(std::memory_order_acquire) ||
            index >= applied.load(std::memory_order_acquire) + kSlots ||
            slot(index).state.load(std::memory_order_acquire) != kFree)
            return false;
    } while (!next.compare_exchange_weak(index, index + 1, std::memory_order_relaxed));
    Slice& into = slot(index);
    into.state.store(kClaimed, std::memory_order_relaxed);
    read(index, into);
    int claimed = kClaimed;
    if (!into.state.compare_exchange_strong(claimed, kRead, std::memory_order_acq_rel))
        into.state.store(kFree, std::memory_order_release);      // taken over meanwhile
    return true;
}

bool ParallelListReader::SlicedBlock::claim(int index)
{
    int expected = index;
    return next.compare_exchange_strong(expected, index + 1, std::memory_order_relaxed);
}

// [SECTION] The helper thread

ParallelListReader::ParallelListReader(const char* text, size_t size)
    : text_(text), end_(text + size), stolen_(std::make_unique<Slice>()), reached_(text)
{
    for (auto& block : blocks_)
        block = std::make_unique<SlicedBlock>();
    thread_ = std::make_unique<HelperThread>([this] { run(); });
}

ParallelListReader::~ParallelListReader()
{
    dismiss();
    thread_->join();
}

void ParallelListReader::dismiss()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leave_.store(true, std::memory_order_release);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
}

ParallelListReader::SlicedBlock* ParallelListReader::take(const char* start, std::string_view path)
{
    reached_.store(start, std::memory_order_relaxed);
    const int found = found_.load(std::memory_order_acquire);
    for (int k = taken_.load(std::memory_order_relaxed); k < found; k++) {
        SlicedBlock& block = *blocks_[k % kBlocks];
        if (block.start > start)
            return nullptr;
        if (block.start == start && block.path == path)
            return &block;
        // Passed (or found where this thread reads a block of another path).
        block.passed.store(true, std::memory_order_relaxed);
        passOn(k + 1);
    }
    return nullptr;
}

void ParallelListReader::done(SlicedBlock* block)
{
    block->passed.store(true, std::memory_order_relaxed);
    passOn(taken_.load(std::memory_order_relaxed) + 1);
}

void ParallelListReader::passOn(int taken)
{
    // Stored before the helper's state is read, as the helper stores its state
    // before it reads this: one of the two sees the other.
    taken_.store(taken, std::memory_order_seq_cst);
    if (idle_.load(std::memory_order_seq_cst)) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_one();
    }
}

void ParallelListReader::leaveText()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leave_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    waitFor(left_);
    thread_->widen();
}

void ParallelListReader::together(const std::function<void()>& work)
{
    taskDone_.store(false, std::memory_order_relaxed);
    task_.store(&work, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_one();
    work();
    // Taken back if the helper has not started it; else it is finishing its last item.
    if (task_.exchange(nullptr, std::memory_order_acq_rel) != &work)
        waitFor(taskDone_);
}

const char* ParallelListReader::findBlock(const char* from, std::string_view* path) const
{
    using ase_text::TokenChars;
    for (const char* open = from; (open = std::strchr(open, '{')) != nullptr; open++) {
        // The key before the "{": blanks, then its characters back to its "*".
        const char* keyEnd = open;
        while (keyEnd > text_ && ase_text::ofClass(keyEnd[-1], TokenChars::kBlank))
            keyEnd--;
        const char* key = keyEnd;
        while (key > text_ && !ase_text::ofClass(key[-1], TokenChars::kBlank | TokenChars::kEndsTokens))
            key--;
        if (key == text_ || key[-1] != '*')
            continue;
        const std::string_view name(key - 1, static_cast<size_t>(keyEnd - key + 1));
        for (std::string_view listPath : kListBlockPaths) {
            if (listPath.substr(kMeshPath.size()) != name)
                continue;
            *path = listPath;
            return open + 1;
        }
    }
    return nullptr;
}

const char* ParallelListReader::afterNewest(int found)
{
    const SlicedBlock& newest = *blocks_[(found - 1) % kBlocks];
    const char* end = newest.close.load(std::memory_order_acquire);
    if (!end)
        end = static_cast<const char*>(std::memchr(newest.start, '}', static_cast<size_t>(end_ - newest.start)));
    return end && *end == '}' ? end + 1 : nullptr;
}

// Reads the slices of the list blocks ahead of the loading thread, and finds the next
// block once the newest one's end is known, up to kBlocks blocks ahead: the loading
// thread then finds each block it reaches found, and shares the slices not read yet.
void ParallelListReader::readAhead()
{
    std::string_view path;
    const char* from = text_;
    bool textLeft = true;
    int found = 0;
    auto idleSince = std::chrono::steady_clock::time_point();
    for (int spins = 1; !leave_.load(std::memory_order_acquire);) {
        const int taken = taken_.load(std::memory_order_acquire);
        // Slices first, of the oldest block first: reading a block finds its end.
        bool read = false;
        for (int k = taken; k < found && !read; k++) {
            SlicedBlock& block = *blocks_[k % kBlocks];
            read = !block.passed.load(std::memory_order_relaxed) && block.readNext();
        }
        if (read) {
            idleSince = std::chrono::steady_clock::time_point();
            continue;
        }
        if (textLeft && found - taken < kBlocks) {
            if (found > 0) {
                const char* after = afterNewest(found);
                if (!after) {
                    textLeft = false;
                    continue;
                }
                from = std::max(from, after);
            }
            from = std::max(from, reached_.load(std::memory_order_relaxed));
            const char* start = findBlock(from, &path);
            if (!start) {
                textLeft = false;
                continue;
            }
            blocks_[found % kBlocks]->setUp(path, start, end_);
            found_.store(++found, std::memory_order_release);
            from = start;
            continue;
        }
        if (!textLeft && taken >= found)
            return;
        // Nothing to read until the loading thread moves on: spin a while, then sleep
        // until it passes a block (or for a millisecond: a slot it frees wakes no one).
        spinPause();
        if (spins++ % 32 != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (idleSince == std::chrono::steady_clock::time_point()) {
            idleSince = now;
        } else if (now - idleSince > kHelperSpin) {
            std::unique_lock<std::mutex> lock(mutex_);
            idle_.store(true, std::memory_order_seq_cst);
            wake_.wait_for(lock, std::chrono::milliseconds(1), [&] {
                return taken_.load(std::memory_order_seq_cst) != taken || leave_.load(std::memory_order_acquire);
            });
            idle_.store(false, std::memory_order_relaxed);
            idleSince = std::chrono::steady_clock::time_point();
        }
    }
}

void ParallelListReader::run()
{
    readAhead();
    left_.store(true, std::memory_order_release);
    while (!stop_.load(std::memory_order_acquire)) {
        if (const std::function<void()>* task = task_.exchange(nullptr, std::memory_order_acq_rel)) {
            (*task)();
            taskDone_.store(true, std::memory_order_release);
            continue;
        }
        // Work comes in quick succession: spin a while, then sleep.
        const auto giveUp = std::chrono::steady_clock::now() + kHelperSpin;
        bool waiting = true;
        for (int i = 1; waiting; i++) {
            if (task_.load(std::memory_order_acquire) || stop_.load(std::memory_order_acquire))
                break;
            spinPause();
            waiting = i % 32 != 0 || std::chrono::steady_clock::now() < giveUp;
        }
        if (!waiting) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return task_.load() != nullptr || stop_.load(); });
        }
    }
    // The lines' memory goes back while the loading thread does the rest of its work,
    // by the thread that took it.
    for (auto& block : blocks_)
        for (Slice& slot : block->slots)
            std::vector<SliceLine>().swap(slot.lines);
}

// [SECTION] Applying a block

const ParallelListReader::Slice& ParallelListReader::sliceToApply(SlicedBlock& block, int index)
{
    Slice& own = block.slot(index);
    auto heldSince = std::chrono::steady_clock::time_point();
    for (int spins = 0;;) {
        const int state = own.state.load(std::memory_order_acquire);
        if (state == kRead)
            return own;
        // The slot still held by a slice taken over before: this one is read here,
        // outside the slot.
        if (state == kTakenOver && block.claim(index)) {
            block.read(index, *stolen_);
            return *stolen_;
        }
        if (block.readNext())
            continue;
        spinPause();
        if (++spins % 32 != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (heldSince == std::chrono::steady_clock::time_point()) {
            heldSince = now;
            continue;
        }
        int claimed = kClaimed;
        if (now - heldSince > kPatience &&
            own.state.compare_exchange_strong(claimed, kTakenOver, std::memory_order_acq_rel)) {
            block.read(index, *stolen_);
            return *stolen_;
        }
    }
}

// The block found by the helper comes cut into slices, some read already: they are
// applied in order, this thread reading one itself whenever the next to apply is not
// read yet (and, when the helper is held up in it, that one too). A slice that
// stopped early, at a line to leave to the reader, ends the slicing: its lines are
// applied and reading goes on from there one line at a time.
const char* ParallelListReader::read(const char* p, std::string_view path, AseListSink& sink, const char** last)
{
    if (SlicedBlock* found = take(p, path)) {
        SlicedBlock& block = *found;
        bool whole = true;
        for (int k = 0; k < block.count.load(std::memory_order_acquire) && whole; k++) {
            const Slice& slice = sliceToApply(block, k);
            for (const SliceLine& kept : slice.lines) {
                *last = kept.key(slice.begin);
                if (!sink.takeLine(kept.id(), kept.values())) {
                    done(&block);
                    return nullptr;
                }
            }
            p = slice.stop;
            whole = slice.stop == slice.end;
            Slice& own = block.slot(k);
            if (&slice == &own)
                own.state.store(kFree, std::memory_order_release);
            block.applied.store(k + 1, std::memory_order_release);
        }
        done(&block);
        if (whole)
            return p;
    }
    return AseListReader(path.data(), static_cast<int>(path.size())).read(p, sink, last);
}
