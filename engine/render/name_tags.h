// Name tags: the "[key:value]" notes that the modeller's names carry after the name
// itself ("Door [parent:House]", "Glass [cull:both]"). forEachNameTag visits them in
// order; materials read "cull", the scene reads "parent".
//
// For every "[": the key runs to the first ":" after it and the value from that colon
// to the first "]" after the "[" (no value when that bracket comes before the colon).
// The scan ends at a "[" with no "]" or no ":" after it; a tag with an empty key is
// passed over.
#pragma once

#include <cstring>
#include <string_view>

struct NameTag {
    const char* open;           // the tag's "[" in the name
    std::string_view key;
    std::string_view value;     // empty also when there is none
    bool hasValue;              // the "]" follows the colon
};

template <typename Visit>
void forEachNameTag(const char* name, Visit&& visit)
{
    for (const char* open = std::strchr(name, '['); open; open = std::strchr(open + 1, '[')) {
        const char* close = std::strchr(open, ']');
        if (!close)
            break;
        const char* colon = std::strchr(open, ':');
        if (!colon)
            break;
        const size_t keyLength = static_cast<size_t>(colon - open - 1);
        if (keyLength == 0)
            continue;
        const bool hasValue = close > colon;
        const std::string_view value = hasValue ? std::string_view(colon + 1, static_cast<size_t>(close - colon - 1))
                                                : std::string_view();
        visit(NameTag{open, std::string_view(open + 1, keyLength), value, hasValue});
    }
}
