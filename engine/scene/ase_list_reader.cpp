#include "engine/scene/ase_list_reader.h"

#include "engine/scene/ase_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

using namespace ase;

namespace {

#if defined(__GNUC__)
#define LIST_READER_INLINE __attribute__((always_inline)) inline
#else
#define LIST_READER_INLINE inline
#endif

// The tokens of one key read straight from the text, for list lines of plain
// numbers: a token that is not what it should be (a quoted token, a number in
// another notation, a missing token) makes the line go the usual way, through its
// tokens, so that a line is never read differently here.
class LineReader {
public:
    explicit LineReader(const char* p) : p_(p) {}

    // The next token as toInt reads it; it must start with a digit, or a sign and one.
    LIST_READER_INLINE bool integer(int* value)
    {
        const char* p = skipBlanks(p_);
        const bool negative = *p == '-';
        p += negative || *p == '+';
        unsigned d = digit(*p);
        if (d >= 10u)
            return false;
        // Nine digits cannot overflow; a longer number saturates past the int range,
        // as toInt reads it.
        const char* first = p;
        unsigned n = d;
        while ((d = digit(*++p)) < 10u && p - first < 9)
            n = n * 10u + d;
        if (d < 10u) {
            constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
            long long wide = n;
            do {
                wide = std::min(wide * 10 + d, kLimit);
            } while ((d = digit(*++p)) < 10u);
            *value = negative ? static_cast<int>(-wide) : static_cast<int>(std::min(wide, static_cast<long long>(INT_MAX)));
        } else {
            *value = negative ? -static_cast<int>(n) : static_cast<int>(n);
        }
        p_ = AseReader::endsToken(*p) ? p : skipToken(p);
        return true;
    }
    // The next token as toFloat reads it; it must be a plain decimal ("-12.3456").
    LIST_READER_INLINE bool decimal(float* value)
    {
        const char* end;
        if (!readPlainDecimal(skipBlanks(p_), value, &end) || !AseReader::endsToken(*end))
            return false;
        p_ = end;
        return true;
    }
    // The next token, whatever it holds (not a quoted one).
    bool skip()
    {
        const char* p = skipBlanks(p_);
        if (AseReader::endsTokens(*p) || *p == '"')
            return false;
        p_ = skipToken(p);
        return true;
    }
    // Where the key's tokens end (a quoted token ends at the same characters).
    const char* end()
    {
        const char* p = p_;
        while (!AseReader::endsTokens(*p))
            p++;
        return p;
    }

private:
    static unsigned digit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
    static const char* skipBlanks(const char* p)
    {
        while (AseReader::isBlank(*p))
            p++;
        return p;
    }
    static const char* skipToken(const char* p)
    {
        while (!AseReader::endsToken(*p))
            p++;
        return p;
    }

    const char* p_;
};

}  // namespace

AseListReader::AseListReader(const char* path, int pathLength) : path_(path), pathLength_(pathLength) {}

bool AseListReader::isListBlock(const char* path, int length)
{
    static constexpr std::string_view kKeys[] = {"*MESH_VERTEX_LIST", "*MESH_TVERTLIST", "*MESH_FACE_LIST",
                                                 "*MESH_TFACELIST", "*MESH_NORMALS"};
    const std::string_view whole(path, static_cast<size_t>(length));
    for (std::string_view key : kKeys)
        if (whole.size() > key.size() && whole.substr(whole.size() - key.size()) == key)
            return true;
    return false;
}

bool AseListReader::readLine(KeyId id, const char* tokens, AseListLine* out, const char** end)
{
    LineReader line(tokens);
    AseListLine& l = *out;
    bool read;
    switch (id) {
    case kVertex:
    case kTVert:
    case kFaceNormal:
    case kVertexNormal:
    case kGeomPosSample:        // time, position
        read = line.integer(&l.number) && line.decimal(&l.x) && line.decimal(&l.y) && line.decimal(&l.z);
        break;
    case kFace:         // "0:", "A:", a, "B:", b, "C:", c, ...
        read = line.integer(&l.number) && line.skip() && line.integer(&l.corners[0]) && line.skip() &&
               line.integer(&l.corners[1]) && line.skip() && line.integer(&l.corners[2]);
        break;
    case kMtlId:
        read = line.integer(&l.number);
        break;
    case kTFace:
        read = line.integer(&l.number) && line.integer(&l.corners[0]) && line.integer(&l.corners[1]) &&
               line.integer(&l.corners[2]);
        break;
    case kGeomRotSample:        // time, axis, angle
        read = line.integer(&l.number) && line.decimal(&l.x) && line.decimal(&l.y) && line.decimal(&l.z) &&
               line.decimal(&l.angle);
        break;
    default:
        read = false;
        break;
    }
    if (read)
        *end = line.end();
    return read;
}

const char* AseListReader::read(const char* p, AseListSink& sink, const char** last)
{
    TakenLine line;
    for (Result r; (r = nextLine(p, &line)) != kLeft;) {
        *last = line.key;
        if (r == kTaken && !sink.takeLine(line.id, line.values))
            return nullptr;
    }
    return p;
}

AseListReader::Result AseListReader::next(const char*& p, TakenLine* line) { return nextLine(p, line); }

// One step, inlined into read()'s loop: a block holds lines by the hundred thousand.
LIST_READER_INLINE AseListReader::Result AseListReader::nextLine(const char*& p, TakenLine* line)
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
    if (!readLine(line->id, end, &line->values, &end) || *end == '{')
        return kLeft;
    p = end;
    return kTaken;
}

// A key seen before is compared in three words, masked to its length, when the words
// lie in one page (reading past the text's end there cannot fault).
ASE_TEXT_WORD_READS const AseListReader::Kind* AseListReader::find(const char* key)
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
    return learn(key);
}

// A key not seen before becomes a kind of its own, while there is room.
const AseListReader::Kind* AseListReader::learn(const char* key)
{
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
    kind.row = lookupKeyRow(keyPath, static_cast<size_t>(pathLength_ + length));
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
