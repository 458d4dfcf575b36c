// The list blocks of a mesh (vertices, texture coordinates, faces, texture faces,
// normals) read whole: their lines are matched and read in one loop instead of key
// by key, and a large block is cut into slices that a helper thread reads while this
// one applies them in order.
#include "engine/platform/prefault.h"
#include "engine/scene/ase_loader.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using namespace ase;

namespace {

// The blocks of a mesh that hold its lists, by their key, with the storage each
// fills first.
enum class ListBlock { kNone, kVertices, kTexCoords, kFaces, kOther };

ListBlock listBlockOf(const char* path, int length)
{
    static const struct {
        std::string_view key;
        ListBlock block;
    } kBlocks[] = {{"*MESH_VERTEX_LIST", ListBlock::kVertices}, {"*MESH_TVERTLIST", ListBlock::kTexCoords},
                   {"*MESH_FACE_LIST", ListBlock::kFaces},      {"*MESH_TFACELIST", ListBlock::kOther},
                   {"*MESH_NORMALS", ListBlock::kOther}};
    const std::string_view whole(path, static_cast<size_t>(length));
    for (const auto& b : kBlocks)
        if (whole.size() > b.key.size() && whole.substr(whole.size() - b.key.size()) == b.key)
            return b.block;
    return ListBlock::kNone;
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

// Slices of about this many bytes; a block of fewer than two is read by one thread.
// On the 100,500-face file, 32 KB slices load about 6% faster than 8 KB ones (fewer
// hand-overs); 128 KB ones are slower again (the helper waits longer at a block's end).
constexpr std::ptrdiff_t kSliceBytes = 32 * 1024;
// A slice takes about 20 microseconds to read: when the helper has held the one to
// apply next for this long, it has been stopped (its core lent elsewhere), and the
// slice is read here instead.
constexpr std::chrono::microseconds kPatience(100);
// The helper waits this long for the next block before it sleeps.
constexpr std::chrono::microseconds kHelperSpin(300);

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

// Slice k starts at the first key at or after k slices' worth of bytes into the block:
// every "*" starts a key, as a line's tokens, quoted or not, end at the next one.
const char* Scene::AseLoader::SlicedBlock::sliceStart(int index) const
{
    if (index == 0)
        return start;
    if (index >= count)
        return close;
    const char* key = std::strchr(start + index * kSliceBytes, '*');
    return key && key < close ? key : close;
}

void Scene::AseLoader::SlicedBlock::read(int index, Slice& into) const
{
    into.lines.clear();
    into.end = sliceStart(index + 1);
    ListBlockReader reader(path.data(), static_cast<int>(path.size()));
    const char* p = sliceStart(index);
    TakenLine line;
    while (p < into.end) {
        const ListBlockReader::Result r = reader.next(p, &line);
        if (r == ListBlockReader::kLeft)
            break;
        if (r == ListBlockReader::kTaken)
            into.lines.push_back(line);
    }
    into.stop = p;
}

bool Scene::AseLoader::SlicedBlock::readNext()
{
    const int index = next.fetch_add(1, std::memory_order_relaxed);
    if (index >= count)
        return false;
    Slice& slice = *slices[static_cast<size_t>(index)];
    slice.state.store(kClaimed, std::memory_order_relaxed);
    read(index, slice);
    slice.state.store(kRead, std::memory_order_release);
    return true;
}

// A block the helper has left, set up for the text from first to close under path
// (first == null: no slices, only storage to page in).
Scene::AseLoader::SlicedBlock& Scene::AseLoader::freeSlicedBlock(std::string_view path, const char* first,
                                                                 const char* close)
{
    SlicedBlock* block = nullptr;
    for (const auto& candidate : slicedBlocks)
        if (candidate->helperDone.load(std::memory_order_acquire)) {
            block = candidate.get();
            break;
        }
    if (!block) {
        slicedBlocks.push_back(std::make_unique<SlicedBlock>());
        block = slicedBlocks.back().get();
    }
    block->path.assign(path);
    block->start = first;
    block->close = close;
    block->fillCount = 0;
    block->count = first ? static_cast<int>((close - first + kSliceBytes - 1) / kSliceBytes) : 0;
    while (block->slices.size() < static_cast<size_t>(block->count))
        block->slices.push_back(std::make_unique<SlicedBlock::Slice>());
    for (int k = 0; k < block->count; k++)
        block->slices[static_cast<size_t>(k)]->state.store(SlicedBlock::kFree, std::memory_order_relaxed);
    block->next.store(0, std::memory_order_relaxed);
    block->abandoned.store(false, std::memory_order_relaxed);
    block->helperDone.store(false, std::memory_order_relaxed);
    return *block;
}

void Scene::AseLoader::leaveBlocks()
{
    for (const auto& block : slicedBlocks)
        block->abandoned.store(true, std::memory_order_relaxed);
    // A block handed and not taken yet is taken, found abandoned and left at once.
    for (const auto& block : slicedBlocks)
        waitFor(block->helperDone);
}

// [SECTION] The helper thread

Scene::AseLoader::SliceHelper::SliceHelper() : thread_(&SliceHelper::run, this) {}

Scene::AseLoader::SliceHelper::~SliceHelper()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    thread_.join();
    if (SlicedBlock* untaken = handed_.exchange(nullptr))
        untaken->helperDone.store(true, std::memory_order_release);
}

void Scene::AseLoader::SliceHelper::hand(SlicedBlock* block)
{
    if (SlicedBlock* untaken = handed_.exchange(block, std::memory_order_acq_rel))
        untaken->helperDone.store(true, std::memory_order_release);
    // Under the mutex, so that a helper about to sleep cannot miss the block.
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_one();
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

void Scene::AseLoader::SliceHelper::run()
{
    while (!stop_.load(std::memory_order_acquire)) {
        if (const std::function<void()>* task = task_.exchange(nullptr, std::memory_order_acq_rel)) {
            (*task)();
            taskDone_.store(true, std::memory_order_release);
            continue;
        }
        SlicedBlock* block = handed_.exchange(nullptr, std::memory_order_acq_rel);
        if (block) {
            work(*block);
            block->helperDone.store(true, std::memory_order_release);
            continue;
        }
        // Blocks come in quick succession: spin a while, then sleep.
        const auto giveUp = std::chrono::steady_clock::now() + kHelperSpin;
        bool waiting = true;
        for (int i = 1; waiting; i++) {
            if (handed_.load(std::memory_order_acquire) || task_.load(std::memory_order_acquire) ||
                stop_.load(std::memory_order_acquire))
                break;
            spinPause();
            waiting = i % 32 != 0 || std::chrono::steady_clock::now() < giveUp;
        }
        if (!waiting) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return handed_.load() != nullptr || task_.load() != nullptr || stop_.load(); });
        }
    }
}

void Scene::AseLoader::SliceHelper::work(SlicedBlock& block)
{
    // The storage first, each block from its end: the loading thread fills the first
    // from its start.
    constexpr size_t kStep = 64 * 1024;
    for (int f = 0; f < block.fillCount; f++) {
        char* const data = static_cast<char*>(block.fills[f].data);
        for (size_t end = block.fills[f].bytes; end > 0 && !block.abandoned.load(std::memory_order_relaxed);) {
            const size_t begin = end > kStep ? end - kStep : 0;
            prefaultForWriting(data + begin, end - begin);
            end = begin;
        }
    }
    while (!block.abandoned.load(std::memory_order_relaxed) && block.readNext()) {
    }
}

// [SECTION] Applying a block

// The storage declared since the last handing over goes with the block about to be
// handed (with == null: on its own, as a block of no slices), unless the block names it
// already.
void Scene::AseLoader::handStorageToPage(SlicedBlock* with)
{
    SlicedBlock* block = with;
    if (!block) {
        if (!helper)
            helper = std::make_unique<SliceHelper>();
        block = &freeSlicedBlock({}, nullptr, nullptr);
    }
    for (int i = 0; i < storageToPageCount; i++) {
        const Mesh::StorageBlock& storage = storageToPage[i];
        bool named = false;
        for (int f = 0; f < block->fillCount; f++)
            named = named || block->fills[f].data == storage.data;
        if (!named && block->fillCount < SlicedBlock::kMostFills)
            block->fills[block->fillCount++] = storage;
    }
    storageToPageCount = 0;
    if (!with)
        helper->hand(block);
}

// With a helper, a large block is cut into slices that both threads read, claiming
// them in turn; this thread applies them in order, reading one itself whenever the
// next to apply is not read yet (and, when the helper is held up in it, that one
// too). A slice that stopped early, at a line to leave to the reader, ends the
// slicing: its lines are applied and reading goes on from there one line at a time.
const char* Scene::AseLoader::listBlock(const char* path, int pathLength, const char* p, const char** last)
{
    const ListBlock kind = mesh ? listBlockOf(path, pathLength) : ListBlock::kNone;
    if (kind == ListBlock::kNone)
        return p;
    const char* close = helperAllowed ? std::strchr(p, '}') : nullptr;
    if (close && close - p >= 2 * kSliceBytes) {
        if (!helper)
            helper = std::make_unique<SliceHelper>();
        SlicedBlock& block = freeSlicedBlock(std::string_view(path, static_cast<size_t>(pathLength)), p, close);
        const Mesh::StorageBlock own = kind == ListBlock::kVertices    ? mesh->vertexBlock()
                                       : kind == ListBlock::kTexCoords ? mesh->texCoordBlock()
                                       : kind == ListBlock::kFaces     ? mesh->faceBlock()
                                                                       : Mesh::StorageBlock{nullptr, 0};
        if (own.bytes > 0)
            block.fills[block.fillCount++] = own;
        handStorageToPage(&block);
        helper->hand(&block);
        bool whole = true;
        for (int k = 0; k < block.count && whole; k++) {
            const SlicedBlock::Slice* slice = block.slices[static_cast<size_t>(k)].get();
            auto heldSince = std::chrono::steady_clock::time_point();
            for (int spins = 0; slice->state.load(std::memory_order_acquire) != SlicedBlock::kRead;) {
                if (block.readNext())
                    continue;
                spinPause();
                if (++spins % 32 != 0)
                    continue;
                const auto now = std::chrono::steady_clock::now();
                if (heldSince == std::chrono::steady_clock::time_point())
                    heldSince = now;
                else if (now - heldSince > kPatience) {
                    block.read(k, stolenSlice);
                    stolenSlice.state.store(SlicedBlock::kRead, std::memory_order_relaxed);
                    slice = &stolenSlice;
                }
            }
            for (const TakenLine& line : slice->lines) {
                *last = line.key;
                if (!applyListLine(line.id, line.values)) {
                    block.abandoned.store(true, std::memory_order_relaxed);
                    return nullptr;
                }
            }
            p = slice->stop;
            whole = slice->stop == slice->end;
        }
        block.abandoned.store(true, std::memory_order_relaxed);
        if (whole)
            return p;
    }
    if (storageToPageCount > 0)
        handStorageToPage(nullptr);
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
