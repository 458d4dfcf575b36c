// AseImporter: reads an ASCII Scene Export (ASE) text into a scene through its
// SceneBuilder. It views the whole file (an 8-bit text, or a UTF-16 one with its
// byte-order mark), walks it once with AseReader, and hands every key to the key
// tables (AseMaterialKeys, AseGeometryKeys, AseNodeKeys and the scene settings
// here); the long list blocks of meshes are read by AseListReader, or, in a large
// text, by ParallelListReader on two threads.
//
//     AseImporter importer(options, builder);
//     if (!importer.read(path)) report(importer.error());   // "path:line: why"
//
// The text ends at its end or at its first NUL byte; a block left open at the end is
// read as if closed (both said through SceneBuilder::warn). One importer reads one
// text. Threads: the loading thread (and the list reader's helper, which never
// touches the scene).
#pragma once

#include "engine/scene/ase_import_options.h"
#include "engine/scene/ase_keys.h"
#include "engine/scene/ase_reader.h"
#include "engine/scene/load_error.h"

#include <cstddef>
#include <memory>
#include <string>

class AseGeometryKeys;
class AseMaterialKeys;
class AseNodeKeys;
class ParallelListReader;
class SceneBuilder;
class VfsView;

class AseImporter {
public:
    // A text of kParallelTextBytes or more has its lists read on two threads where the
    // process may run on two cores (the scene is the same either way); below that,
    // starting the helper costs about what it saves. For every import of the process;
    // on by default.
    static constexpr size_t kParallelTextBytes = 1u << 20;
    static void setParallelLoading(bool on);
    // The size from which a text is read on two threads (kParallelTextBytes unless set).
    static void setParallelLoadingFrom(size_t textBytes);

    AseImporter(const AseImportOptions& options, SceneBuilder& builder);
    ~AseImporter();
    AseImporter(const AseImporter&) = delete;
    AseImporter& operator=(const AseImporter&) = delete;

    // Reads the text at path (an archive path) into the builder's scene: true when
    // every key was taken. After a failure what was read stays in the scene.
    bool read(const char* path);
    const std::string& error() const { return error_.text(); }

    // During read(): one level of keys of the text being read, and one key applied
    // (the reader's own steps, for callers that drive it by hand).
    bool parseBlock(const char* text, int pathLength, const char** rest);
    bool handleKey(const char* path, int tokenCount, const char* const* tokens);

private:
    static bool onKey(void* context, const AseReader::Key& key);
    static bool onShortcut(void* context, const AseReader::Key& key, const char* tokens, const char** end);
    static const char* onBlock(void* context, const AseReader::Key& key, const char* block, const char** last);
    bool readText(const char* path, const char* text, size_t size, VfsView* view);
    void noteWhereTheTextEnded(const char* path, const char* text, size_t size);
    bool applyKey(const ase::KeyRow* row, const char* path, int tokenCount, const char* const* tokens);
    bool sceneSetting(ase::KeyId id, const char* const* tokens);

    const AseImportOptions& options_;
    SceneBuilder& builder_;
    LoadError error_;
    AseReader reader_;
    std::unique_ptr<AseMaterialKeys> materials_;
    std::unique_ptr<AseGeometryKeys> geometry_;
    std::unique_ptr<AseNodeKeys> nodes_;
    std::unique_ptr<ParallelListReader> lists_;     // null: the lists are read on this thread
    const ase::KeyRow* lastRow_ = nullptr;          // the table row of the previous key
    bool lastRowValid_ = false;
};
