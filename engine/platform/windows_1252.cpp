#include "engine/platform/windows_1252.h"

#include <string>

namespace {

// Unicode code points of 0x80..0x9F.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

uint32_t windows1252ToUnicode(uint8_t code)
{
    if (code >= 0x80 && code <= 0x9F)
        return kHighControls[code - 0x80];
    return code;
}

int unicodeToWindows1252(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (int i = 0; i < 32; i++) {
        if (kHighControls[i] == codePoint)
            return 0x80 + i;
    }
    return -1;
}

std::string utf8ToWindows1252(const std::string& utf8)
{
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        uint32_t cp;
        int extra;
        if (lead < 0x80) { cp = lead; extra = 0; }
        else if ((lead & 0xE0) == 0xC0) { cp = lead & 0x1F; extra = 1; }
        else if ((lead & 0xF0) == 0xE0) { cp = lead & 0x0F; extra = 2; }
        else if ((lead & 0xF8) == 0xF0) { cp = lead & 0x07; extra = 3; }
        else { out += '?'; i++; continue; }
        bool valid = true;
        for (int k = 1; k <= extra; k++) {
            if (i + k >= utf8.size() || (static_cast<uint8_t>(utf8[i + k]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        }
        if (!valid) {
            out += '?';
            i++;
            continue;
        }
        i += 1 + extra;
        const int code = unicodeToWindows1252(cp);
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

Utf16Order utf16ByteOrder(const void* bytes, size_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return Utf16Order::kLittleEndian;
    if (size >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return Utf16Order::kBigEndian;
    return Utf16Order::kNone;
}

size_t utf16ToWindows1252(const void* bytes, size_t size, Utf16Order order, char* out)
{
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const bool big = order == Utf16Order::kBigEndian;
    // Each unit is read whole before anything is written: out never passes in.
    const auto unit = [&](size_t i) -> uint32_t {
        return big ? (static_cast<uint32_t>(in[i]) << 8 | in[i + 1]) : (static_cast<uint32_t>(in[i + 1]) << 8 | in[i]);
    };
    size_t written = 0;
    size_t i = 0;
    while (i + 1 < size) {
        uint32_t cp = unit(i);
        i += 2;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size) {
            const uint32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        const int code = (cp >= 0xD800 && cp <= 0xDFFF) ? -1 : unicodeToWindows1252(cp);
        out[written++] = code < 0 ? '?' : static_cast<char>(code);
    }
    if (i < size)
        out[written++] = '?';
    return written;
}
