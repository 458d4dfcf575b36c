#include "support/memory_stream.h"

#include "engine/core/error.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

int MemoryStream::write(const void* data, int size)
{
    const size_t room = writeLimit_ > bytes_.size() ? writeLimit_ - bytes_.size() : 0;
    const size_t n = std::min(static_cast<size_t>(size), room);
    const uint8_t* from = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), from, from + n);
    if (throwOnShort_ && n != static_cast<size_t>(size))
        throw CError("Write error");
    return static_cast<int>(n);
}

int MemoryStream::read(void* buffer, int size)
{
    const size_t n = std::min(static_cast<size_t>(size), remaining());
    if (n)
        std::memcpy(buffer, bytes_.data() + readPosition_, n);
    readPosition_ += n;
    if (throwOnShort_ && n != static_cast<size_t>(size))
        throw CError("Read error");
    return static_cast<int>(n);
}

std::vector<uint8_t> floatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; k++)
            out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    }
    return out;
}

std::vector<uint8_t> intBytes(int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

}  // namespace testing_support
