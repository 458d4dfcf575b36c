// FileStream: the binary stream engine objects save themselves to and load
// themselves from (the compiled scene file), over the vfs_ file API.
//
// The stream reaches the file API through a FileApi table that the archive installs
// when it starts (vfs_init), so this bottom layer needs nothing of the platform.
// Before that every open fails, as the file API itself does before it is started.
//
// A write or read that moves fewer bytes than asked throws CError("Write error") or
// CError("Read error"). Typed values are little-endian: byte 1, bool 1 (non-zero is
// true), short 2 (read unsigned), int 4, float 4 (its bit pattern), index 1..3 bytes
// (read zero-extended), string = short length + bytes without terminator.
//
// Instantiate BinaryFileStream, which forces binary mode. Neither destructor closes
// the file: call close() first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VFILE;       // an open file of the file API (engine/platform/vfs.h)

// The file operations a FileStream calls, with the vfs_ signatures.
struct FileApi {
    VFILE* (*open)(const char* path, const char* mode);
    size_t (*read)(void* buffer, size_t size, size_t count, VFILE* file);
    size_t (*write)(const void* data, size_t size, size_t count, VFILE* file);
    int (*close)(VFILE* file);
};

class FileStream {
public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    virtual ~FileStream() = default;

    virtual int write(const void* data, int size);
    virtual int read(void* buffer, int size);
    virtual int close();
    virtual VFILE* open(const char* path, const char* mode);   // null on failure, never throws

    void writeByte(int value);
    void writeBool(bool value);
    void writeShort(int value);
    void writeInt(int32_t value);
    void writeFloat(float value);
    void writeIndex(uint32_t value, int width);    // width 1..3 bytes
    void writeString(const char* text);             // at most 65535 bytes

    int readByte();                                 // 0..255
    bool readBool();
    int readShort();                                // 0..65535
    int32_t readInt();
    float readFloat();
    uint32_t readIndex(int width);
    std::string readString();

    VFILE* file() const { return file_; }
    void setThrowOnShortTransfer(bool on) { throwOnShort_ = on; }

    // The file API every stream uses; null uninstalls it. Not owned: a static table.
    static void setFileApi(const FileApi* api);

protected:
    bool throwOnShort_ = true;
    VFILE* file_ = nullptr;     // owned until close()
};

class BinaryFileStream : public FileStream {
public:
    VFILE* open(const char* path, const char* mode) override;   // appends "b" when missing
};
