// The list blocks of a mesh (vertices, texture coordinates, faces, texture faces,
// normals) read whole: their lines are matched and read in one loop instead of key
// by key. In a large text a helper thread finds the blocks ahead of this one and
// reads them, cut into slices, while this one applies what was read in order.
#include "engine/scene/ase_loader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace ase;

namespace {

// Whether a block under path holds a mesh's list lines.
bool isListBlock(const char* path, int length)
{
    static constexpr std::string_view kKeys[] = {"*MESH_VERTEX_LIST", "*MESH_TVERTLIST", "*MESH_FACE_LIST",
                                                 "*MESH_TFACELIST", "*MESH_NORMALS"};
    const std::string_view whole(path, static_cast<size_t>(length));
    for (std::string_view key : kKeys)
        if (whole.size() > key.size() && whole.substr(whole.size() - key.size()) == key)
            return true;
    return false;
}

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

// Slices of about this many bytes. On the 100,500-face file, 32 KB slices load about
// 6% faster than 8 KB ones (fewer hand-overs); 128 KB ones are slower again.
constexpr std::ptrdiff_t kSliceBytes = 32 * 1024;
// A slice takes about 20 microseconds to read: when the helper has held the one to
// apply next for this long, it has been stopped (its core lent elsewhere), and the
// slice is read here instead.
constexpr std::chrono::microseconds kPatience(100);
// The helper waits this long for work before it sleeps.
constexpr std::chrono::microseconds kHelperSpin(300);

// The list blocks a helper looks for, and the path each is read under.
constexpr std::string_view kListBlockPaths[] = {
    "*GEOMOBJECT*MESH*MESH_VERTEX_LIST", "*GEOMOBJECT*MESH*MESH_TVERTLIST", "*GEOMOBJECT*MESH*MESH_FACE_LIST",
    "*GEOMOBJECT*MESH*MESH_TFACELIST",   "*GEOMOBJECT*MESH*MESH_NORMALS",
};
constexpr std::string_view kMeshPath = "*GEOMOBJECT*MESH";

}  // namespace

// [SECTION] Reading a block's lines

// A list block holds runs of one to three kinds of lines ("*MESH_FACE ... *MESH_SMOOTHING
// ... *MESH_MTLID ..."): each kind's key is looked up once, later lines are matched
// against the keys seen. A line is taken only when it reads exactly as its tokens
// would; anything else (a fourth kind, a quoted token where a number is read, a
// nested block, a number in another notation) is left to the reader. Reading has no
// effect on the scene, so a block can be read by two threads at once.
class Scene::AseLoader::ListBlockReader {
public:
    ListBlockReader(const char* path, int pathLength) : path_(path), pathLength_(pathLength) {}

    enum Result { kTaken, kPassed, kLeft };
    // Reads the key at or after p (other characters are passed over, as the reader
    // does). kTaken: a list line, in *line, with p after its tokens; kPassed: a key no
    // table lists, passed over; kLeft: p at the block's "}", the text's end or a key
    // the reader must read.
    Result next(const char*& p, TakenLine* line)
    {
        while (*p != '*' && *p != '}' && *p != '\0')
            p++;
        if (*p != '*')
            return kLeft;
        const char* key = p;
        const Kind* kind = find(key);
        if (!kind)
            return kLeft;
        const char* end = key + kind->length;
        line->key = key;
        if (!kind->row) {
            while (!AseReader::endsTokens(*end))
                end++;
            if (*end == '{')
                return kLeft;
            p = end;
            return kPassed;
        }
        line->id = kind->row->id;
        if (!readListLine(line->id, end, &line->values, &end) || *end == '{')
            return kLeft;
        p = end;
        return kTaken;
    }

private:
    static constexpr int kWordBytes = 24;
    struct Kind {
        const char* text;       // the key as the first line of this kind wrote it
        int length;
        const KeyRow* row;      // null: a key no table lists
        uint64_t word[3];       // its first kWordBytes bytes, zero past its end
        uint64_t mask[3];       // 0xff for each byte of the key in word
    };
    static constexpr int kKinds = 3;

    // A key seen before is compared in three words, masked to its length, when the
    // words lie in one page (reading past the text's end there cannot fault).
    ASE_TEXT_WORD_READS const Kind* find(const char* key)
    {
        constexpr uintptr_t kPage = 4096;
        if ((reinterpret_cast<uintptr_t>(key) & (kPage - 1)) <= kPage - 32) {
            uint64_t w[3];
            std::memcpy(w, key, sizeof w);
            // Kinds mostly follow each other in turn ("*MESH_FACE", "*MESH_SMOOTHING",
            // "*MESH_MTLID"): the one after the last found is tried first.
            for (int tried = 0, k = expected_; tried < kindCount_; tried++, k = k + 1 == kindCount_ ? 0 : k + 1) {
                const Kind& known = kinds_[k];
                if ((((w[0] ^ known.word[0]) & known.mask[0]) | ((w[1] ^ known.word[1]) & known.mask[1]) |
                     ((w[2] ^ known.word[2]) & known.mask[2])) == 0 &&
                    known.length <= kWordBytes && (key[known.length] == ' ' || key[known.length] == '\t')) {
                    expected_ = k + 1 == kindCount_ ? 0 : k + 1;
                    return &known;
                }
            }
        }
        for (int k = 0; k < kindCount_; k++) {
            const Kind& known = kinds_[k];
            if (AseReader::startsWith(key, known.text, known.length) &&
                (key[known.length] == ' ' || key[known.length] == '\t'))
                return &known;
        }
        const char* e = key + 1;
        while (*e != ' ' && *e != '\t' && *e != '*' && *e != '{' && *e != '\0')
            e++;
        const int length = static_cast<int>(e - key);
        if (kindCount_ == kKinds || (*e != ' ' && *e != '\t') || length > AseReader::kMaxKeyLength ||
            pathLength_ + length > AseReader::kMaxPathLength)
            return nullptr;
        char keyPath[AseReader::kMaxPathLength + 1];
        std::memcpy(keyPath, path_, static_cast<size_t>(pathLength_));
        std::memcpy(keyPath + pathLength_, key, static_cast<size_t>(length));
        Kind& kind = kinds_[kindCount_++];
        kind.text = key;
        kind.length = length;
        kind.row = keyRow(keyPath, static_cast<size_t>(pathLength_ + length));
        // The key's first bytes as words, with the masks that keep them.
        char bytes[kWordBytes] = {};
        unsigned char keep[kWordBytes] = {};
        for (int i = 0; i < length && i < kWordBytes; i++) {
            bytes[i] = key[i];
            keep[i] = 0xff;
        }
        std::memcpy(kind.word, bytes, sizeof kind.word);
        std::memcpy(kind.mask, keep, sizeof kind.mask);
        return &kind;
    }

    const char* path_;
    int pathLength_;
    Kind kinds_[kKinds];
    int kindCount_ = 0;
    int expected_ = 0;          // the kind tried first
};

// [SECTION] Slices

void Scene::AseLoader::SlicedBlock::setUp(std::string_view blockPath, const char* first, const char* end)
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
const char* Scene::AseLoader::SlicedBlock::sliceStart(int index) const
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

void Scene::AseLoader::SlicedBlock::noteEnd(int index, const char* end)
{
    for (int known = count.load(std::memory_order_relaxed);
         index + 1 < known && !count.compare_exchange_weak(known, index + 1, std::memory_order_release);) {
    }
    for (const char* known = close.load(std::memory_order_relaxed);
         (!known || end < known) && !close.compare_exchange_weak(known, end, std::memory_order_release);) {
    }
}

void Scene::AseLoader::SlicedBlock::read(int index, Slice& into)
{
    into.lines.clear();
    into.begin = sliceStart(index);
    into.end = sliceStart(index + 1);
    ListBlockReader reader(path.data(), static_cast<int>(path.size()));
    const char* p = into.begin;
    TakenLine line;
    while (p < into.end) {
        // A slice found to lie past the block's end is given up.
        if (index >= count.load(std::memory_order_relaxed))
            break;
        const ListBlockReader::Result r = reader.next(p, &line);
        if (r == ListBlockReader::kLeft)
            break;
        if (r != ListBlockReader::kTaken)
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

Scene::AseLoader::SlicedBlock::SliceLine::SliceLine(const TakenLine& line, const char* begin)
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

Scene::AseLoader::ListLine Scene::AseLoader::SlicedBlock::SliceLine::values() const
{
    ListLine line;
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

bool Scene::AseLoader::SlicedBlock::readNext()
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

bool Scene::AseLoader::SlicedBlock::claim(int index)
{
    int expected = index;
    return next.compare_exchange_strong(expected, index + 1, std::memory_order_relaxed);
}

// [SECTION] The helper thread

Scene::AseLoader::SliceHelper::SliceHelper(const char* text, size_t size)
    : text_(text), end_(text + size), reached_(text)
{
    for (auto& block : blocks_)
        block = std::make_unique<SlicedBlock>();
    thread_ = std::make_unique<HelperThread>([this] { run(); });
}

Scene::AseLoader::SliceHelper::~SliceHelper()
{
    dismiss();
    thread_->join();
}

void Scene::AseLoader::SliceHelper::dismiss()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leave_.store(true, std::memory_order_release);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
}

Scene::AseLoader::SlicedBlock* Scene::AseLoader::SliceHelper::take(const char* start, std::string_view path)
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

void Scene::AseLoader::SliceHelper::done(SlicedBlock* block)
{
    block->passed.store(true, std::memory_order_relaxed);
    passOn(taken_.load(std::memory_order_relaxed) + 1);
}

void Scene::AseLoader::SliceHelper::passOn(int taken)
{
    // Stored before the helper's state is read, as the helper stores its state
    // before it reads this: one of the two sees the other.
    taken_.store(taken, std::memory_order_seq_cst);
    if (idle_.load(std::memory_order_seq_cst)) {
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_one();
    }
}

void Scene::AseLoader::SliceHelper::leaveText()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leave_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    waitFor(left_);
    thread_->widen();
}

void Scene::AseLoader::SliceHelper::together(const std::function<void()>& work)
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

const char* Scene::AseLoader::SliceHelper::findBlock(const char* from, std::string_view* path) const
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

const char* Scene::AseLoader::SliceHelper::afterNewest(int found)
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
void Scene::AseLoader::SliceHelper::readAhead()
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

void Scene::AseLoader::SliceHelper::run()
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
        for (SlicedBlock::Slice& slot : block->slots)
            std::vector<SlicedBlock::SliceLine>().swap(slot.lines);
}

// [SECTION] Applying a block

void Scene::AseLoader::leaveBlocks()
{
    if (helper)
        helper->leaveText();
}

const Scene::AseLoader::SlicedBlock::Slice& Scene::AseLoader::sliceToApply(SlicedBlock& block, int index)
{
    SlicedBlock::Slice& own = block.slot(index);
    auto heldSince = std::chrono::steady_clock::time_point();
    for (int spins = 0;;) {
        const int state = own.state.load(std::memory_order_acquire);
        if (state == SlicedBlock::kRead)
            return own;
        // The slot still held by a slice taken over before: this one is read here,
        // outside the slot.
        if (state == SlicedBlock::kTakenOver && block.claim(index)) {
            block.read(index, stolenSlice);
            return stolenSlice;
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
        int claimed = SlicedBlock::kClaimed;
        if (now - heldSince > kPatience &&
            own.state.compare_exchange_strong(claimed, SlicedBlock::kTakenOver, std::memory_order_acq_rel)) {
            block.read(index, stolenSlice);
            return stolenSlice;
        }
    }
}

// With a helper, the block is found cut into slices, some read already: this thread
// applies them in order, reading one itself whenever the next to apply is not read
// yet (and, when the helper is held up in it, that one too). A slice that stopped
// early, at a line to leave to the reader, ends the slicing: its lines are applied
// and reading goes on from there one line at a time.
const char* Scene::AseLoader::listBlock(const char* path, int pathLength, const char* p, const char** last)
{
    if (!mesh || !isListBlock(path, pathLength))
        return p;
    SlicedBlock* found =
        helper ? helper->take(p, std::string_view(path, static_cast<size_t>(pathLength))) : nullptr;
    if (found) {
        SlicedBlock& block = *found;
        bool whole = true;
        for (int k = 0; k < block.count.load(std::memory_order_acquire) && whole; k++) {
            const SlicedBlock::Slice& slice = sliceToApply(block, k);
            for (const SlicedBlock::SliceLine& kept : slice.lines) {
                *last = kept.key(slice.begin);
                if (!applyListLine(kept.id(), kept.values())) {
                    helper->done(&block);
                    return nullptr;
                }
            }
            p = slice.stop;
            whole = slice.stop == slice.end;
            SlicedBlock::Slice& own = block.slot(k);
            if (&slice == &own)
                own.state.store(SlicedBlock::kFree, std::memory_order_release);
            block.applied.store(k + 1, std::memory_order_release);
        }
        helper->done(&block);
        if (whole)
            return p;
    }
    // One line at a time.
    ListBlockReader reader(path, pathLength);
    TakenLine line;
    for (ListBlockReader::Result r; (r = reader.next(p, &line)) != ListBlockReader::kLeft;) {
        *last = line.key;
        if (r == ListBlockReader::kTaken && !applyListLine(line.id, line.values))
            return nullptr;
    }
    return p;
}
