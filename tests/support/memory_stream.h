// MemoryStream: a FileStream over an in-memory byte buffer, for testing the save
// and load records of engine classes without any file or archive.
//
// Writes append to bytes(); reads consume from the read position. A write limit makes
// writes come up short, so the stream throws CError("Write error") as a full disk
// would; a read past the end throws CError("Read error").
#pragma once

#include "engine/core/file_stream.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

class MemoryStream : public FileStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    int write(const void* data, int size) override;
    int read(void* buffer, int size) override;
    int close() override { return 0; }
    VFILE* open(const char* path, const char* mode) override { return nullptr; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t readPosition() const { return readPosition_; }
    size_t remaining() const { return bytes_.size() - readPosition_; }
    void rewind() { readPosition_ = 0; }
    void setWriteLimit(size_t limit) { writeLimit_ = limit; }

private:
    std::vector<uint8_t> bytes_;
    size_t readPosition_ = 0;
    size_t writeLimit_ = SIZE_MAX;
};

// Little-endian bytes of values, to spell out expected records.
std::vector<uint8_t> floatBytes(std::initializer_list<float> values);
std::vector<uint8_t> intBytes(int32_t value);

}  // namespace testing_support
