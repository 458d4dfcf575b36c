// LoadReport: what was wrong with one of the show's data files, in words for the
// person who wrote it: the file, the line (0 when it is about the whole file) and
// what, as "snowman.script:12: unknown keyword 'wlak'". The readers of the show's
// files (scripts, configurations, the credits) fill one in; the Demo prints it on
// stderr and, while exploring, in the console when a file changes and no longer loads.
#pragma once

#include <cstddef>
#include <string>

struct LoadReport {
    std::string file;           // as the show names it ("snow.cfg")
    int line = 0;               // 1-based; 0: the file as a whole
    std::string what;           // empty: nothing to report

    bool empty() const { return what.empty(); }
    // Sets the report unless it already holds one (the first problem is the one told).
    void set(const std::string& fileName, int lineNumber, const std::string& text);
    void clear() { *this = LoadReport(); }
    std::string text() const;   // "file:line: what", "file: what" for line 0, what alone without a file
};

// The length of a UTF-8 byte-order mark at the start of the bytes (3), else 0: editors
// that save UTF-8 may write one; the show's files are read without it.
size_t byteOrderMarkLength(const char* bytes, size_t size);

// The 1-based line of text[offset]: line feeds before it, a carriage return alone
// counting as one too.
int lineAt(const char* text, size_t offset);

// A word of a file for a message: at most a few dozen bytes, control bytes as '?'.
std::string quotedWord(const char* begin, size_t length);
