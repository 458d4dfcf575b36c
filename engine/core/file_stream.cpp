/*
 * Moves typed values between memory and a file through a replaceable table of file functions. Each
 * typed writer breaks its value into bytes, lowest first, and ends in write(); each reader
 * collects bytes through read() and reassembles them. Those two alone detect short transfers, so
 * the typed methods need no check of their own for them. Open a file before any transfer, and read
 * values back in the order and widths they were written, as no type marks are stored.
 */
#include "engine/core/file_stream.h"

#include "engine/core/error.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {
std::atomic<const FileApi*> gFileApi{nullptr};
constexpr int kNoFileApi = -1;      // close() without an installed file API
}

void FileStream::setFileApi(const FileApi* api)
{
    gFileApi.store(api);
}

// [SECTION] Raw transfer over the installed file API

int FileStream::write(const void* data, int size)
{
    // The pointer is loaded once per call, so the test and the call use the same table even if
    // setFileApi() runs in between. Without a table the count is 0, which throws for a non-zero
    // size unless throwing is off.
    const FileApi* api = gFileApi.load();
    const int n = api ? static_cast<int>(api->write(data, 1, static_cast<size_t>(size), file_)) : 0;
    if (throwOnShort_ && n != size)
        throw CError("Write error");
    return n;
}

int FileStream::read(void* buffer, int size)
{
    const FileApi* api = gFileApi.load();
    const int n = api ? static_cast<int>(api->read(buffer, 1, static_cast<size_t>(size), file_)) : 0;
    if (throwOnShort_ && n != size)
        throw CError("Read error");
    return n;
}

int FileStream::close()
{
    VFILE* file = file_;
    // Cleared before the close call, so the stream drops the handle whatever result comes back.
    file_ = nullptr;
    const FileApi* api = gFileApi.load();
    return api ? api->close(file) : kNoFileApi;
}

VFILE* FileStream::open(const char* path, const char* mode)
{
    const FileApi* api = gFileApi.load();
    file_ = api ? api->open(path, mode) : nullptr;
    return file_;
}

VFILE* BinaryFileStream::open(const char* path, const char* mode)
{
    if (std::strchr(mode, 'b'))
        return FileStream::open(path, mode);
    std::string binary = std::string(mode) + "b";
    return FileStream::open(path, binary.c_str());
}

// [SECTION] Typed values, little-endian

void FileStream::writeByte(int value)
{
    const uint8_t b = static_cast<uint8_t>(value);
    write(&b, 1);
}

void FileStream::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

void FileStream::writeShort(int value)
{
    // Only the low 16 bits are kept: -1 is stored as FF FF and comes back from readShort() as
    // 65535.
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    write(b, 2);
}

void FileStream::writeInt(int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                          static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    write(b, 4);
}

void FileStream::writeFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, 4);
    writeInt(bits);
}

void FileStream::writeIndex(uint32_t value, int width)
{
    uint8_t b[3] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16)};
    // b holds three bytes, so a larger width would write past its end. This throws even when short
    // transfers are tolerated. Value bytes beyond the width are dropped: 300 in one byte becomes
    // 44.
    if (width < 1 || width > 3)
        throw CError("Write error");
    write(b, width);
}

void FileStream::writeString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFF)
        throw CError("Write error");        // does not fit the 16-bit length
    // The length was checked first, so an oversized string leaves nothing in the stream. Null is
    // stored like an empty string, as a zero length.
    writeShort(static_cast<int>(length));
    if (length)
        write(text, static_cast<int>(length));
}

int FileStream::readByte()
{
    // Starts at zero so that, with throwing off, a short read yields 0 instead of an indeterminate
    // value.
    uint8_t b = 0;
    read(&b, 1);
    return b;
}

bool FileStream::readBool()
{
    return readByte() != 0;
}

int FileStream::readShort()
{
    uint8_t b[2] = {};
    read(b, 2);
    return b[0] | (b[1] << 8);
}

int32_t FileStream::readInt()
{
    uint8_t b[4] = {};
    read(b, 4);
    // The bytes are widened to unsigned before shifting, so a top byte of 128 or more does not
    // overflow a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

float FileStream::readFloat()
{
    const int32_t bits = readInt();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint32_t FileStream::readIndex(int width)
{
    if (width < 1 || width > 3)
        throw CError("Read error");
    uint8_t b[3] = {};
    read(b, width);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16);
}

std::string FileStream::readString()
{
    const int length = readShort();
    std::string text(static_cast<size_t>(length), '\0');
    if (length)
        read(text.data(), length);
    return text;
}
