/*
 * Keeps the first problem found in a data file and formats it, with helpers that locate and quote
 * the offending text.
 */
#include "demo/load_report.h"

void LoadReport::set(const std::string& fileName, int lineNumber, const std::string& text)
{
    if (!empty())
        return;
    file = fileName;
    line = lineNumber;
    what = text;
}

std::string LoadReport::text() const
{
    if (file.empty())
        return what;
    if (line > 0)
        return file + ":" + std::to_string(line) + ": " + what;
    return file + ": " + what;
}

size_t byteOrderMarkLength(const char* bytes, size_t size)
{
    if (size >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF)
        return 3;
    return 0;
}

int lineAt(const char* text, size_t offset)
{
    int line = 1;
    // CR LF counts once, at its LF. Looking at text[i + 1] stays inside the string because text[i]
    // is not the terminating zero.
    for (size_t i = 0; i < offset && text[i]; i++)
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n'))
            line++;
    return line;
}

std::string quotedWord(const char* begin, size_t length)
{
    constexpr size_t kLongest = 40;
    std::string word = "'";
    for (size_t i = 0; i < length && i < kLongest; i++) {
        // Unsigned, so that bytes from 128 up, as in UTF-8 text, do not compare as negative and
        // turn into '?'.
        const unsigned char c = static_cast<unsigned char>(begin[i]);
        word += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    if (length > kLongest)
        word += "...";
    return word + "'";
}
