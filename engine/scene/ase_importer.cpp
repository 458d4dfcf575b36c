#include "engine/scene/ase_importer.h"

#include "engine/platform/helper_thread.h"
#include "engine/platform/page_arena.h"
#include "engine/platform/vfs.h"
#include "engine/platform/vfs_view.h"
#include "engine/platform/windows_1252.h"
#include "engine/scene/ase_geometry_keys.h"
#include "engine/scene/ase_material_keys.h"
#include "engine/scene/ase_node_keys.h"
#include "engine/scene/parallel_list_reader.h"
#include "engine/scene/scene_builder.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

using namespace ase;

namespace {

std::atomic<bool>& parallelLoading()
{
    static std::atomic<bool> on{true};
    return on;
}

std::atomic<size_t>& parallelLoadingFrom()
{
    static std::atomic<size_t> bytes{AseImporter::kParallelTextBytes};
    return bytes;
}

void releaseText(void* view, const char* passed) { static_cast<VfsView*>(view)->release(passed); }

}  // namespace

void AseImporter::setParallelLoading(bool on) { parallelLoading().store(on, std::memory_order_relaxed); }

void AseImporter::setParallelLoadingFrom(size_t textBytes)
{
    parallelLoadingFrom().store(textBytes, std::memory_order_relaxed);
}

AseImporter::AseImporter(const AseImportOptions& options, SceneBuilder& builder)
    : options_(options), builder_(builder), reader_(&AseImporter::onKey, this)
{
    materials_ = std::make_unique<AseMaterialKeys>(builder_, error_, options_, reader_);
    nodes_ = std::make_unique<AseNodeKeys>(builder_, error_, options_.cameraSamples);
}

AseImporter::~AseImporter() = default;

// [SECTION] Reading a file

// Views the whole text (mapped from the file where the system allows) and hands it to
// the reader, which gives back the pages it has passed.
bool AseImporter::read(const char* path)
{
    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return error_.fail("%s: cannot open the file", path);
    VfsView view;
    const bool viewed = view.open(file);
    vfs_fclose(file);
    if (!viewed)
        return error_.fail("%s: cannot read the file", path);
    // A UTF-16 text (with its byte-order mark) is read as the same 8-bit text, made
    // into a buffer of its own; an 8-bit text is read where it is viewed.
    const char* text = view.data();
    size_t size = view.size();
    const Utf16Order order = utf16ByteOrder(text, size);
    if (order == Utf16Order::kNone)
        return readText(path, text, size, &view);
    // As many characters as code units, one more for a final odd byte, and the NUL.
    std::unique_ptr<char[]> converted(new (std::nothrow) char[(size - 2) / 2 + 2]);
    if (!converted)
        return error_.fail("%s: the file is too large to read", path);
    size = utf16ToWindows1252(text + 2, size - 2, order, converted.get());
    converted[size] = '\0';
    view.close();
    return readText(path, converted.get(), size, nullptr);
}

// Reads the NUL-terminated text; view, when given, gets back the pages passed.
bool AseImporter::readText(const char* path, const char* text, size_t size, VfsView* view)
{
    if (view)
        reader_.setProgress(&releaseText, view);
    reader_.setShortcut(&AseImporter::onShortcut);
    reader_.setBlockShortcut(&AseImporter::onBlock);
    // The meshes' storage, about as large as their lines, comes from one arena: for a
    // large text, in large pages where the system has them.
    geometry_ = std::make_unique<AseGeometryKeys>(builder_, error_, options_, reader_, size,
                                                  PageArena::reserve(size * 2));
    // A large text has its lists read on two cores: a helper reads ahead of this
    // thread, which applies what it has read (without one, this thread reads alone).
    if (size >= parallelLoadingFrom().load(std::memory_order_relaxed) &&
        parallelLoading().load(std::memory_order_relaxed) && HelperThread::coresAvailable() > 1) {
        try {
            lists_ = std::make_unique<ParallelListReader>(text, size);
        } catch (const std::system_error&) {
        }
    }
    error_.clear();
    bool ok;
    try {
        ok = reader_.read(text);
    } catch (...) {
        if (lists_)
            lists_->leaveText();
        throw;
    }
    // The text may go once the helper has left it; the helper stays for the finish.
    if (lists_)
        lists_->leaveText();
    if (!ok) {
        const std::string why = reader_.error().empty() ? error_.text() : reader_.error();
        error_.set(std::string(path) + ":" + std::to_string(reader_.errorLine()) + ": " + why);
        lists_.reset();
        geometry_->handOverUnfinished();
        return false;
    }
    noteWhereTheTextEnded(path, text, size);
    geometry_->finish(lists_.get());
    lists_.reset();
    return true;
}

// The text ends at its first NUL, and a block still open there counts as closed:
// the scene is what the text gave until then, and the notes say so.
void AseImporter::noteWhereTheTextEnded(const char* path, const char* text, size_t size)
{
    const char* end = reader_.end();
    if (reader_.unclosedBlock().empty() && end == text + size)
        return;
    // Counted only here: the pages of the text passed are given back as it is read.
    const int line = AseReader::lineOf(text, end);
    if (!reader_.unclosedBlock().empty())
        builder_.warn(std::string(path) + ":" + std::to_string(line) + ": the text ends inside the block of " +
                      reader_.unclosedBlock() + ", read as if it were closed");
    if (end != text + size)
        builder_.warn(std::string(path) + ":" + std::to_string(line) + ": the text ends at a NUL byte; the " +
                      std::to_string(static_cast<size_t>(text + size - end)) + " bytes from there are not read");
}

bool AseImporter::parseBlock(const char* text, int pathLength, const char** rest)
{
    if (!geometry_) {
        *rest = nullptr;
        return error_.fail("no ASE text is being read");
    }
    return reader_.parseBlock(text, pathLength, rest);
}

// [SECTION] The reader's calls

bool AseImporter::onKey(void* context, const AseReader::Key& key)
{
    AseImporter& importer = *static_cast<AseImporter*>(context);
    // A run of list lines under one path skips the lookup.
    if (key.samePath && importer.lastRowValid_)
        return importer.applyKey(importer.lastRow_, key.path, key.tokenCount, key.tokens);
    importer.lastRow_ = lookupKeyRow(key.path, static_cast<size_t>(key.pathLength));
    importer.lastRowValid_ = true;
    return importer.applyKey(importer.lastRow_, key.path, key.tokenCount, key.tokens);
}

bool AseImporter::onShortcut(void* context, const AseReader::Key& key, const char* tokens, const char** end)
{
    AseImporter& importer = *static_cast<AseImporter*>(context);
    if (!key.samePath || !importer.lastRowValid_) {
        importer.lastRow_ = lookupKeyRow(key.path, static_cast<size_t>(key.pathLength));
        importer.lastRowValid_ = true;
    }
    if (!importer.lastRow_) {
        // A key no table lists changes nothing: its tokens are passed over unread.
        while (!AseReader::endsTokens(*tokens))
            tokens++;
        *end = tokens;
        return true;
    }
    return importer.geometry_->shortcut(importer.lastRow_, tokens, end);
}

const char* AseImporter::onBlock(void* context, const AseReader::Key& key, const char* block, const char** last)
{
    AseImporter& importer = *static_cast<AseImporter*>(context);
    if (!importer.geometry_->hasMesh() || !AseListReader::isListBlock(key.path, key.pathLength))
        return block;
    if (importer.lists_)
        return importer.lists_->read(block, std::string_view(key.path, static_cast<size_t>(key.pathLength)),
                                     *importer.geometry_, last);
    return AseListReader(key.path, key.pathLength).read(block, *importer.geometry_, last);
}

// [SECTION] Dispatch

bool AseImporter::handleKey(const char* path, int tokenCount, const char* const* tokens)
{
    const KeyRow* row = lookupKeyRow(path, std::strlen(path));
    if (!geometry_)
        return row ? error_.fail("%s outside a scene text", path) : true;
    lastRow_ = row;
    lastRowValid_ = true;
    return applyKey(row, path, tokenCount, tokens);
}

bool AseImporter::applyKey(const KeyRow* row, const char* path, int tokenCount, const char* const* t)
{
    if (!row)
        return true;
    if (tokenCount < row->needs) {
        // The normal rows clear normals-needed even when they then fail.
        if (row->id == kFaceNormal || row->id == kVertexNormal)
            geometry_->noteNormals();
        if (!row->fails)
            return true;
        const char* key = std::strrchr(path, '*');
        return error_.fail("%s needs %d values, has %d", key ? key : path, row->needs, tokenCount);
    }
    // A number that is not finite (a NaN, an infinity, or beyond a float's range)
    // would make the scene draw nothing or garbage: the file is refused at its line.
    for (unsigned bits = row->floats, k = 0; bits != 0; bits >>= 1, k++) {
        if ((bits & 1u) && !std::isfinite(toFloat(t[k]))) {
            const char* key = std::strrchr(path, '*');
            return error_.fail("%s: \"%s\" is not a finite number", key ? key : path, t[k]);
        }
    }
    const KeyId id = row->id;
    if (id <= kSceneTicksPerFrame)
        return sceneSetting(id, t);
    if (id <= kSubmaterial)
        return materials_->key(id, row->submaterial, t);
    if (id <= kGeomRotSample)
        return geometry_->key(id, tokenCount, t);
    if (id <= kCameraRotKey)
        return nodes_->cameraKey(id, t);
    return nodes_->lightKey(id, t);
}

// [SECTION] Scene settings

bool AseImporter::sceneSetting(KeyId id, const char* const* t)
{
    FrameSettings frames = builder_.frameSettings();
    switch (id) {
    case kSceneAmbient:
        builder_.setAmbient(colour3(t));
        return true;
    case kSceneBackground:
        builder_.setBackground(colour3(t));
        return true;
    case kSceneFirstFrame:
        frames.first = toInt(t[0]);
        break;
    case kSceneLastFrame:
        frames.last = toInt(t[0]);
        break;
    case kSceneFrameSpeed:
        frames.framesPerSecond = toInt(t[0]);
        break;
    case kSceneTicksPerFrame:
        frames.ticksPerFrame = toInt(t[0]);
        break;
    default:
        return true;
    }
    builder_.setFrameSettings(frames);
    return true;
}
