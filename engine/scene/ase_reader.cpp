#include "engine/scene/ase_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using ase_text::TokenChars;
using ase_text::ofClass;

constexpr uintptr_t kPage = 4096;

// The first character at or after p of one of the classes; every class set used
// includes NUL, so the scan ends at the text's terminator at the latest.
inline const char* find(const char* p, unsigned char classes)
{
    while (!ofClass(*p, classes))
        p++;
    return p;
}

// Copies a token and its terminator to `to`, which has room for n + 16 bytes. A
// short token goes as one 16-byte move when the 16 bytes from its start lie in one
// page: reading past the token's end there cannot fault, though it may read past
// the text's terminator, which the address sanitizer is told.
__attribute__((no_sanitize_address)) inline void copyToken(char* to, const char* from, size_t n)
{
    if (n <= 16 && (reinterpret_cast<uintptr_t>(from) & (kPage - 1)) <= kPage - 16)
        std::memcpy(to, from, 16);
    else
        std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

AseReader::AseReader(Handler handler, void* context) : handler_(handler), context_(context), tokenText_(4096) {}

bool AseReader::read(const char* text)
{
    text_ = text;
    keyStart_ = text;
    depth_ = 0;
    lastPathLength_ = -1;
    end_ = nullptr;
    error_.clear();
    unclosed_.clear();
    path_[0] = '\0';
    const char* rest = text;
    while (rest) {
        if (!parseBlock(rest, 0, &rest))
            return false;
    }
    return true;
}

int AseReader::errorLine() const
{
    if (!text_ || !keyStart_)
        return 0;
    return lineOf(text_, keyStart_);
}

int AseReader::lineOf(const char* text, const char* at)
{
    int line = 1;
    for (const char* p = text; p < at; p++) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(at - p)));
        if (!p)
            break;
        line++;
    }
    return line;
}

bool AseReader::parseBlock(const char* text, int pathLength, const char** rest)
{
    const char* i = text;
    while (*i != '\0' && *i != '}') {
        i = find(i, TokenChars::kStopsScan);
        if (*i != '*')
            continue;
        bool ok = true;
        i = readKey(i, pathLength, &ok);
        if (!ok)
            return false;
        if (*i == '{') {
            const int length = pathLength + static_cast<int>(std::strlen(path_ + pathLength));
            depth_++;
            const char* inner = i + 1;
            if (blockShortcut_) {
                const Key key{path_, length, 0, tokens_, false};
                const char* last = nullptr;
                inner = blockShortcut_(context_, key, inner, &last);
                if (last)
                    keyStart_ = last;
                if (!inner)
                    return false;
            }
            const char* after = nullptr;
            if (!parseBlock(inner, length, &after))
                return false;
            depth_--;
            path_[length] = '\0';
            lastPathLength_ = -1;
            if (!after) {
                *rest = nullptr;        // the text ended inside the block
                return true;
            }
            i = after;
        }
        if (pathLength == 0 && progress_)
            progress_(progressContext_, i);
    }
    if (*i == '}') {
        *rest = i + 1;
        return true;
    }
    // The text ended: a block still open there counts as closed (the innermost one is
    // noted, as it returns first).
    *rest = nullptr;
    end_ = i;
    if (pathLength > 0 && unclosed_.empty())
        unclosed_.assign(path_, static_cast<size_t>(pathLength));
    return true;
}

// Reads the key at `at` (its "*") with its tokens and hands it to the handler.
// Returns where reading goes on: at the "{", "*", "}" or NUL that ended the tokens.
const char* AseReader::readKey(const char* at, int pathLength, bool* ok)
{
    keyStart_ = at;
    // Keys come in runs (the lines of a list): a key that repeats the previous one at
    // this level is recognised by comparing it whole with the path's last key text,
    // in words, instead of scanning it character by character.
    const int lastKeyLength = lastPathLength_ - pathLength;
    const bool samePath = lastKeyLength > 0 && startsWith(at, path_ + pathLength, lastKeyLength) &&
                          ofClass(at[lastKeyLength], TokenChars::kEndsKey);
    const char* i = samePath ? at + lastKeyLength : find(at + 1, TokenChars::kEndsKey);
    const int keyLength = static_cast<int>(i - at);
    if (keyLength > kMaxKeyLength) {
        error_ = "key longer than " + std::to_string(kMaxKeyLength) + " characters";
        *ok = false;
        return i;
    }
    if (pathLength + keyLength > kMaxPathLength) {
        error_ = "key path longer than " + std::to_string(kMaxPathLength) + " characters";
        *ok = false;
        return i;
    }
    // A new key is copied into the path in words: keys are short, and a memcpy of
    // unknown size becomes a slow string instruction here.
    const int length = pathLength + keyLength;
    if (!samePath) {
        const char* from = at;
        char* to = path_ + pathLength;
        int n = keyLength;
        for (; n >= 8; n -= 8, from += 8, to += 8) {
            uint64_t word;
            std::memcpy(&word, from, 8);
            std::memcpy(to, &word, 8);
        }
        while (n-- > 0)
            *to++ = *from++;
        *to = '\0';
    }
    lastPathLength_ = length;

    if (shortcut_) {
        const Key key{path_, length, 0, tokens_, samePath};
        const char* end = nullptr;
        if (shortcut_(context_, key, i, &end)) {
            if (!end) {
                *ok = false;
                return i;
            }
            return end;
        }
    }

    // Tokens are copied, each with a terminator, into one buffer for the handler.
    int count = 0;
    size_t used = 0;
    size_t starts[kMaxTokens];
    while (*i != '\0' && *i != '{' && *i != '*' && *i != '}') {
        while (ofClass(*i, TokenChars::kBlank))
            i++;
        if (*i == '{' || *i == '*')
            continue;
        const char* start = i;
        if (*i == '"') {
            start = ++i;
            i = find(i, TokenChars::kOtherBlank | TokenChars::kEndsTokens | TokenChars::kQuote);
        } else {
            i = find(i, TokenChars::kBlank | TokenChars::kEndsTokens);
        }
        // The ending character is not consumed: after a quoted token, reading
        // resumes at its closing quote, which opens the next quoted token.
        if (i > start && count < kMaxTokens) {
            const size_t n = static_cast<size_t>(i - start);
            if (used + n + 16 > tokenText_.size())
                tokenText_.resize(std::max(2 * tokenText_.size(), used + n + 16));
            copyToken(tokenText_.data() + used, start, n);
            starts[count++] = used;
            used += n + 1;
        }
    }
    for (int t = 0; t < count; t++)
        tokens_[t] = tokenText_.data() + starts[t];
    const Key key{path_, length, count, tokens_, samePath};
    const bool accepted = handler_(context_, key);
    if (!accepted)
        *ok = false;
    return i;
}
