// Windows-1252, the 8-bit character set of every engine text.
//
// Codes 0x00..0x7F and 0xA0..0xFF are the Unicode code points of the same value
// (ASCII and Latin-1); 0x80..0x9F hold the typographic extras (euro sign, curly
// quotes, dashes, ...). The five codes without a character (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, as Windows maps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

uint32_t windows1252ToUnicode(uint8_t code);

// The Windows-1252 code of a Unicode code point, or -1 when the set has none.
int unicodeToWindows1252(uint32_t codePoint);

// UTF-8 text to Windows-1252; characters the set lacks, and broken sequences, become '?'.
std::string utf8ToWindows1252(const std::string& utf8);

// The byte order a UTF-16 text announces with its byte-order mark (FF FE little
// endian, FE FF big endian); none without a mark.
enum class Utf16Order { kNone, kLittleEndian, kBigEndian };
Utf16Order utf16ByteOrder(const void* bytes, size_t size);

// UTF-16 code units (size bytes, the mark already skipped) to Windows-1252, one
// character per code point; characters the set lacks, lone surrogates and a final
// odd byte become '?'. out needs size / 2 + 1 bytes and may be bytes itself (the
// text shrinks in place). Returns the characters written.
size_t utf16ToWindows1252(const void* bytes, size_t size, Utf16Order order, char* out);
