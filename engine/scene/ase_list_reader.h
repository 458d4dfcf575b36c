// AseListReader: reads the list blocks of an ASE mesh (vertices, texture coordinates,
// faces, texture faces, normals) straight from the text, line after line, without
// the key-by-key work of AseReader, and hands each line's values to a sink.
//
//     AseListReader reader(path, pathLength);          // the block's key path
//     const char* rest = reader.read(block, sink, &last);
//
// A line is taken only when it reads exactly as its tokens would (plain numbers where
// numbers are read); the first line that does not (a quoted token, a number in another
// notation, a nested block, a fourth kind of line) and the block's "}" end the read,
// and AseReader goes on from there. Reading has no effect of its own: the same block
// may be read by two threads at once (ParallelListReader), and only the sink acts.
// The text must be NUL-terminated; it is only read.
#pragma once

#include "engine/scene/ase_keys.h"

#include <cstdint>

// One list line's values.
struct AseListLine {
    int number = 0;                 // the entry's number, or a sample's time
    int corners[3] = {};            // a face's vertices or texture coordinates
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float angle = 0.0f;             // a rotation sample's
};

// Where the lines go. takeLine answers false to stop the read (the sink knows why).
class AseListSink {
public:
    virtual bool takeLine(ase::KeyId id, const AseListLine& line) = 0;

protected:
    ~AseListSink() = default;
};

class AseListReader {
public:
    AseListReader(const char* path, int pathLength);

    // Whether a block under this key path holds a mesh's list lines.
    static bool isListBlock(const char* path, int length);
    // One line's values from the text after its key (false: not plain numbers where
    // numbers are read), with *end where its tokens end.
    static bool readLine(ase::KeyId id, const char* tokens, AseListLine* line, const char** end);

    // The lines from p on, each handed to the sink, up to the first line left to the
    // reader or the block's "}". Returns where reading goes on, or null when the sink
    // refused a line; *last is then the "*" of the last line taken (unchanged: none).
    const char* read(const char* p, AseListSink& sink, const char** last);

    // One step of read() for a caller that keeps the lines (ParallelListReader).
    enum Result { kTaken, kPassed, kLeft };
    struct TakenLine {
        const char* key = nullptr;      // its "*"
        ase::KeyId id = ase::kVertex;
        AseListLine values;
    };
    // The key at or after p (other characters passed over, as AseReader does).
    // kTaken: a list line, in *line, with p after its tokens; kPassed: a key no table
    // lists, passed over; kLeft: p at the "}", the text's end or a key to leave.
    Result next(const char*& p, TakenLine* line);

private:
    static constexpr int kWordBytes = 24;
    static constexpr int kKinds = 3;
    // A kind of line of this block: a list block holds runs of one to three ("*MESH_FACE
    // ... *MESH_SMOOTHING ... *MESH_MTLID ..."), each key looked up once.
    struct Kind {
        const char* text;       // the key as the first line of this kind wrote it
        int length;
        const ase::KeyRow* row; // null: a key no table lists
        uint64_t word[3];       // its first kWordBytes bytes, zero past its end
        uint64_t mask[3];       // 0xff for each byte of the key in word
    };
    Result nextLine(const char*& p, TakenLine* line);
    const Kind* find(const char* key);
    const Kind* learn(const char* key);

    const char* path_;
    int pathLength_;
    Kind kinds_[kKinds];
    int kindCount_ = 0;
    int expected_ = 0;          // the kind tried first
};
