// AseReader: the in-place reader of ASCII Scene Export (ASE) text.
//
// The text is a sequence of keys ("*NAME" followed by value tokens on the same line
// and optionally by a "{ ... }" block of further keys). The reader walks it once,
// without building a tree, and hands every key to a handler as soon as its tokens are
// read, identified by its key path: the key text appended to the texts of all keys
// whose blocks enclose it ("*GEOMOBJECT*MESH*MESH_VERTEX_LIST*MESH_VERTEX").
//
//     AseReader reader(&handler, context);
//     if (!reader.read(text)) report(reader.errorLine(), reader.error());
//
// Tokens end at white space; a token that starts with a double quote runs to the
// next double quote. At most kMaxTokens tokens are kept per key. A key longer than
// kMaxKeyLength characters and a key path longer than kMaxPathLength characters are
// refused. The text ends at its first NUL; a block still open there is read as if it
// had been closed (unclosedBlock() says which). The text is only read (it may be a
// read-only mapping of the file): the handler gets terminated copies of the tokens.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The reader's character classes as a table, one lookup per character; the list
// readers (the shortcuts) go by the same table.
namespace ase_text {
struct TokenChars {
    enum : unsigned char {
        kSpace = 1,         // " ": between tokens, ends an unquoted one
        kOtherBlank = 2,    // tab, line feed, carriage return: between tokens, end any token
        kEndsTokens = 4,    // NUL, "{", "*", "}": where a key's tokens end
        kQuote = 8,         // '"': ends a quoted token
        kEndsKey = 16,      // NUL, space, tab, "*", "{"
        kStopsScan = 32,    // NUL, "*", "}": where the search for the next key stops
        kBlank = kSpace | kOtherBlank,
    };
    unsigned char bits[256] = {};
    constexpr TokenChars()
    {
        bits[static_cast<unsigned char>(' ')] |= kSpace;
        for (unsigned char c : {'\t', '\n', '\r'})
            bits[c] |= kOtherBlank;
        for (unsigned char c : {'\0', '{', '*', '}'})
            bits[c] |= kEndsTokens;
        bits[static_cast<unsigned char>('"')] |= kQuote;
        for (unsigned char c : {'\0', ' ', '\t', '*', '{'})
            bits[c] |= kEndsKey;
        for (unsigned char c : {'\0', '*', '}'})
            bits[c] |= kStopsScan;
    }
};
inline constexpr TokenChars kTokenChars{};
inline bool ofClass(char c, unsigned char classes)
{
    return (kTokenChars.bits[static_cast<unsigned char>(c)] & classes) != 0;
}

#if defined(__GNUC__)
#define ASE_TEXT_WORD_READS __attribute__((no_sanitize_address))
#else
#define ASE_TEXT_WORD_READS
#endif

// Whether the n characters of the text at a are those at b (which holds no NUL),
// compared in words while a word of the text lies in one page: it may then read past
// the text's terminator, which cannot fault, and which the address sanitizer is told.
ASE_TEXT_WORD_READS inline bool sameText(const char* a, const char* b, int n)
{
    constexpr uintptr_t kPage = 4096;
    for (; n >= 8 && (reinterpret_cast<uintptr_t>(a) & (kPage - 1)) <= kPage - 8; n -= 8, a += 8, b += 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; n > 0; n--)
        if (*a++ != *b++)
            return false;
    return true;
}
}  // namespace ase_text

class AseReader {
public:
    static constexpr int kMaxKeyLength = 127;       // characters of one key text
    static constexpr int kMaxTokens = 50;           // further tokens of a key are dropped
    static constexpr int kMaxPathLength = 1023;     // characters of a key path

    // One key as the handler sees it; the texts live until the handler returns.
    struct Key {
        const char* path;               // NUL-terminated key path
        int pathLength;
        int tokenCount;
        const char* const* tokens;      // NUL-terminated token texts
        bool samePath;                  // the path of the previous key again (runs of list lines)
    };
    // Answers false to abort the read (the handler records why).
    using Handler = bool (*)(void* context, const Key& key);

    AseReader(Handler handler, void* context);

    // Reads the whole text; false when a handler refused a key or the text is broken.
    bool read(const char* text);
    // Called after each key at the outermost level, with its block, has been read:
    // reading goes on at `passed` and never looks back before it (except to count
    // lines for errorLine()). Null: no calls.
    using Progress = void (*)(void* context, const char* passed);
    void setProgress(Progress progress, void* context)
    {
        progress_ = progress;
        progressContext_ = context;
    }
    // A handler that reads some keys' tokens straight from the text (long lists of
    // numbers) spares the reader tokenizing them. Before a key's tokens are read, the
    // shortcut (with the handler's context) gets the key, without tokens, and the text
    // after the key text. It answers false to have the tokens read and the key handed
    // to the handler as usual; or true when it has applied the key, with *end where
    // the key's tokens end (endsTokens), or null when the key was refused.
    using Shortcut = bool (*)(void* context, const Key& key, const char* tokens, const char** end);
    void setShortcut(Shortcut shortcut) { shortcut_ = shortcut; }
    // A handler can also take the first keys of a block in one go (the lines of a
    // long list), sparing the reader its per-key work. Before a block's keys are read,
    // the block shortcut (with the handler's context) gets the key that opens the
    // block, without tokens, and the text after its "{". It applies as many of the
    // block's keys as it can, from the first, and answers where the reader goes on:
    // the start of the first key it left (or the block's "}"); or null when it refused
    // a key. *last is then the "*" of the last key it took or refused (null: none).
    using BlockShortcut = const char* (*)(void* context, const Key& key, const char* block, const char** last);
    void setBlockShortcut(BlockShortcut shortcut) { blockShortcut_ = shortcut; }

    // The token rules, for a shortcut: blanks (space, tab, line feed, carriage return)
    // separate tokens; NUL, "{", "*" and "}" end a key's tokens; an unquoted token
    // ends at either.
    static bool isBlank(char c) { return ase_text::ofClass(c, TokenChars::kBlank); }
    static bool endsTokens(char c) { return ase_text::ofClass(c, TokenChars::kEndsTokens); }
    static bool endsToken(char c) { return ase_text::ofClass(c, TokenChars::kBlank | TokenChars::kEndsTokens); }
    // Whether the text at `text` starts with the n characters of key (which holds no
    // NUL); compared in words where that cannot fault.
    static bool startsWith(const char* text, const char* key, int n) { return ase_text::sameText(text, key, n); }

    // Reads one level of keys starting at text (inside the text given to read), below
    // the first pathLength characters of the path buffer. Returns false on failure;
    // otherwise *rest is the character after the "}" that closed the level, or null
    // when the text ended.
    bool parseBlock(const char* text, int pathLength, const char** rest);

    // Why the last read failed: empty when a handler refused the key (the handler
    // knows why), else a description of the broken text.
    const std::string& error() const { return error_; }
    // 1-based line of the key being read when the read stopped (0 before any read).
    int errorLine() const;
    // 1-based line of the character at `at` of a text.
    static int lineOf(const char* text, const char* at);
    // Where in the text the key being read starts.
    const char* keyStart() const { return keyStart_; }
    // The NUL that ended the last successful read (the end of the text unless the
    // text holds a NUL byte).
    const char* end() const { return end_; }
    // The key path of the innermost block the last read's text ended in; empty when
    // every block was closed.
    const std::string& unclosedBlock() const { return unclosed_; }

private:
    using TokenChars = ase_text::TokenChars;

    const char* readKey(const char* at, int pathLength, bool* ok);

    Handler handler_;
    void* context_;
    Progress progress_ = nullptr;
    void* progressContext_ = nullptr;
    Shortcut shortcut_ = nullptr;
    BlockShortcut blockShortcut_ = nullptr;
    const char* text_ = nullptr;        // start of the text being read
    const char* keyStart_ = nullptr;    // the current key's "*"
    int depth_ = 0;                     // open blocks
    int lastPathLength_ = -1;           // of the previous key
    const char* end_ = nullptr;
    char path_[kMaxPathLength + 1] = {};
    const char* tokens_[kMaxTokens] = {};
    std::vector<char> tokenText_;       // the current key's tokens, each NUL-terminated
    std::string error_;
    std::string unclosed_;
};
