// Scene loading: the load sequence, the ASE reader entry points, the dispatch of keys
// to the key tables (see ase_loader.h for the files of the tables) and the scene
// settings table.
#include "engine/scene/scene.h"

#include "engine/platform/vfs.h"
#include "engine/platform/vfs_view.h"
#include "engine/platform/viewport.h"
#include "engine/platform/windows_1252.h"
#include "engine/scene/ase_keys.h"
#include "engine/scene/ase_loader.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

using namespace ase;

void Scene::AseLoaderDeleter::operator()(AseLoader* loader) const { delete loader; }

// [SECTION] The load sequence and the reader

bool Scene::fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    error_ = text;
    return false;
}

bool Scene::load(const char* path)
{
    renderThread_.store(std::this_thread::get_id(), std::memory_order_release);
    clear();
    error_.clear();
    loop_ = false;
    reverse_ = false;
    playCount_.store(0, std::memory_order_release);
    if (!viewport_)
        viewport_ = Viewport::current();
    lightSet_.clear();

    if (!path)
        return fail("no scene file named");
    filePath_ = path;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    directory_ = withoutDotComponents(last ? std::string(path, static_cast<size_t>(last - path + 1)) : std::string());

    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return fail("%s: cannot open the file (%s)", path, vfs_errorText(vfs_lastError()));
    char head[128];
    size_t n = 0;
    if (vfs_fseek(file, 0, SEEK_SET) == 0)
        n = vfs_fread(head, 1, sizeof head, file);
    else {
        vfs_fclose(file);
        return fail("%s: cannot read the file", path);
    }
    vfs_fclose(file);
    // A UTF-16 text (with its byte-order mark) is read as the same 8-bit text.
    const Utf16Order order = utf16ByteOrder(head, n);
    if (order != Utf16Order::kNone)
        n = utf16ToWindows1252(head + 2, n - 2, order, head);

    if (n >= 7 && std::memcmp(head, kCompiledMagic, 7) == 0) {
        if (!isCompiledScene(path))
            return fail("%s: cannot read the file", path);
        return readCompiled(path);
    }
    bool result;
    if (n >= 19 && std::memcmp(head, kAseMagic, 19) == 0)
        result = readAse(path);
    else
        return fail("%s: not a scene file (neither an ASE text nor a compiled scene)", path);
    if (!result) {
        if (error_.empty())
            fail("%s: cannot read the scene", path);
        return false;
    }
    // The loader is kept through the finish: its helper thread finishes meshes too.
    const bool finished = finish();
    ase_.reset();
    if (!finished) {
        error_ = std::string(path) + ": " + error_;
        return false;
    }
    return true;
}

bool Scene::readerCallback(void* context, const AseReader::Key& key)
{
    Scene& scene = *static_cast<Scene*>(context);
    // A run of list lines under one path skips the lookup.
    if (key.samePath && scene.ase_ && scene.ase_->lastRowValid)
        return scene.ase_->applyKey(scene.ase_->lastRow, key.path, key.tokenCount, key.tokens);
    return scene.handleKey(key.path, static_cast<size_t>(key.pathLength), key.tokenCount, key.tokens);
}

bool Scene::readerShortcut(void* context, const AseReader::Key& key, const char* tokens, const char** end)
{
    Scene& scene = *static_cast<Scene*>(context);
    AseLoader* loader = scene.ase_.get();
    if (!loader)
        return false;
    if (!key.samePath || !loader->lastRowValid) {
        loader->lastRow = keyRow(key.path, static_cast<size_t>(key.pathLength));
        loader->lastRowValid = true;
    }
    if (!loader->lastRow) {
        // A key no table lists changes nothing: its tokens are passed over unread.
        while (!AseReader::endsTokens(*tokens))
            tokens++;
        *end = tokens;
        return true;
    }
    return loader->shortcut(loader->lastRow, tokens, end);
}

const char* Scene::readerBlock(void* context, const AseReader::Key& key, const char* block, const char** last)
{
    AseLoader* loader = static_cast<Scene*>(context)->ase_.get();
    return loader ? loader->listBlock(key.path, key.pathLength, block, last) : block;
}

bool Scene::parseBlock(const char* text, int pathLength, const char** rest)
{
    if (!ase_) {
        *rest = nullptr;
        return fail("no ASE text is being read");
    }
    return ase_->reader.parseBlock(text, pathLength, rest);
}

namespace {

std::atomic<bool>& parallelLoading()
{
    static std::atomic<bool> on{true};
    return on;
}

std::atomic<size_t>& parallelLoadingFrom()
{
    static std::atomic<size_t> bytes{Scene::kParallelTextBytes};
    return bytes;
}

void releaseText(void* view, const char* passed) { static_cast<VfsView*>(view)->release(passed); }

}  // namespace

void Scene::setParallelLoading(bool on) { parallelLoading().store(on, std::memory_order_relaxed); }

void Scene::setParallelLoadingFrom(size_t textBytes)
{
    parallelLoadingFrom().store(textBytes, std::memory_order_relaxed);
}

// Views the whole text (mapped from the file where the system allows) and hands it
// to the reader, which gives back the pages it has passed; the error names the file
// and the line.
bool Scene::readAse(const char* path)
{
    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return fail("%s: cannot open the file", path);
    VfsView view;
    const bool viewed = view.open(file);
    vfs_fclose(file);
    if (!viewed)
        return fail("%s: cannot read the file", path);
    // A UTF-16 text (with its byte-order mark) is read as the same 8-bit text, made
    // into a buffer of its own; an 8-bit text is read where it is viewed.
    const char* text = view.data();
    size_t size = view.size();
    std::unique_ptr<char[]> converted;
    const Utf16Order order = utf16ByteOrder(text, size);
    if (order != Utf16Order::kNone) {
        // As many characters as code units, one more for a final odd byte, and the NUL.
        converted.reset(new (std::nothrow) char[(size - 2) / 2 + 2]);
        if (!converted)
            return fail("%s: the file is too large to read", path);
        size = utf16ToWindows1252(text + 2, size - 2, order, converted.get());
        converted[size] = '\0';
        text = converted.get();
        view.close();
    }

    ase_.reset(new AseLoader(*this, size));
    AseReader& reader = ase_->reader;
    if (!converted)
        reader.setProgress(&releaseText, &view);
    reader.setShortcut(&Scene::readerShortcut);
    reader.setBlockShortcut(&Scene::readerBlock);
    // The meshes' storage, about as large as their lines, comes from one arena: for
    // a large text, in large pages where the system has them.
    ase_->storageArena = PageArena::reserve(size * 2);
    // A large text has its lists read on two cores: a helper reads ahead of this
    // thread, which applies what it has read (without one, this thread reads alone).
    if (size >= parallelLoadingFrom().load(std::memory_order_relaxed) &&
        parallelLoading().load(std::memory_order_relaxed) && HelperThread::coresAvailable() > 1) {
        try {
            ase_->helper = std::make_unique<AseLoader::SliceHelper>(text, size);
        } catch (const std::system_error&) {
        }
    }
    error_.clear();
    bool ok;
    try {
        ok = reader.read(text);
    } catch (...) {
        ase_->leaveBlocks();
        throw;
    }
    ase_->flushMesh();
    // The text is unmapped on return, and the loader lives on through the finish.
    ase_->leaveBlocks();
    if (ok && reader.end() != text + size) {
        // A NUL byte before the end: not a text file. Refuse rather than keep a part.
        const int line = AseReader::lineOf(text, reader.end());
        ase_.reset();
        return fail("%s:%d: the text holds a NUL byte", path, line);
    }
    if (!ok) {
        const std::string why = reader.error().empty() ? error_ : reader.error();
        error_ = std::string(path) + ":" + std::to_string(reader.errorLine()) + ": " + why;
        ase_.reset();
    }
    return ok;
}

bool Scene::handleKey(const char* path, int tokenCount, const char* const* t)
{
    return handleKey(path, std::strlen(path), tokenCount, t);
}

bool Scene::handleKey(const char* path, size_t length, int tokenCount, const char* const* t)
{
    const ase::KeyRow* hit = keyRow(path, length);
    if (!ase_)
        return hit ? fail("%s outside a scene text", path) : true;
    ase_->lastRow = hit;
    ase_->lastRowValid = true;
    return ase_->applyKey(hit, path, tokenCount, t);
}

const ase::KeyRow* Scene::keyRow(const char* path, size_t length)
{
    // Lines of one kind come in runs: a few recently seen paths answer most lookups.
    struct Recent {
        std::string path;
        const ase::KeyRow* row = nullptr;
    };
    static thread_local Recent recent[4];
    static thread_local unsigned next = 0;
    static thread_local unsigned last = 0;
    const ase::KeyRow* hit = nullptr;
    bool cached = false;
    for (unsigned k = 0; k < 4; k++) {
        const Recent& r = recent[(last + k) % 4];
        // Paths of one run differ in their last characters: compare from the end.
        if (r.path.size() == length && r.path[length - 1] == path[length - 1] &&
            std::memcmp(r.path.data(), path, length) == 0) {
            hit = r.row;
            cached = true;
            last = (last + k) % 4;
            break;
        }
    }
    if (!cached) {
        hit = ase::findKeyRow(std::string_view(path, length));
        last = next++ % 4;
        Recent& slot = recent[last];
        slot.path.assign(path, length);
        slot.row = hit;
    }
    return hit;
}

// [SECTION] Dispatch

bool Scene::AseLoader::applyKey(const KeyRow* row, const char* path, int tokenCount, const char* const* t)
{
    if (!row)
        return true;
    if (tokenCount < row->needs) {
        // The normal rows clear normals-needed even when they then fail.
        if ((row->id == kFaceNormal || row->id == kVertexNormal) && mesh)
            mesh->setNormalsNeeded(false);
        if (!row->fails)
            return true;
        const char* key = std::strrchr(path, '*');
        return scene.fail("%s needs %d values, has %d", key ? key : path, row->needs, tokenCount);
    }
    const KeyId id = row->id;
    if (id <= kSceneTicksPerFrame)
        return keySceneSetting(id, t);
    if (id <= kSubmaterial)
        return keyMaterial(id, row->submaterial, t);
    if (id == kFace)
        return keyFace(t);
    if (id <= kGeomRotSample)
        return keyGeometry(id, tokenCount, t);
    if (id <= kCameraRotKey)
        return keyCamera(id, tokenCount, t);
    return keyLight(id, tokenCount, t);
}

// [SECTION] Scene settings

bool Scene::AseLoader::keySceneSetting(KeyId id, const char* const* t)
{
    switch (id) {
    case kSceneAmbient:
        scene.ambient_ = colour3(t);
        break;
    case kSceneBackground:
        scene.background_ = colour3(t);
        break;
    case kSceneFirstFrame:
        scene.firstFrame_ = toInt(t[0]);
        break;
    case kSceneLastFrame:
        scene.lastFrame_ = toInt(t[0]);
        break;
    case kSceneFrameSpeed:
        scene.framesPerSecond_ = toInt(t[0]);
        break;
    case kSceneTicksPerFrame:
        scene.ticksPerFrame_ = toInt(t[0]);
        break;
    default:
        break;
    }
    return true;
}
