#include "engine/platform/music.h"

#include "engine/platform/audio_device.h"
#include "engine/platform/module_decoder.h"
#include "engine/platform/sound_stream.h"
#include "engine/platform/vfs.h"

#include <cstdio>
#include <new>

Music::Music() = default;

Music::~Music()
{
    release();
}

void Music::release()
{
    stop();
    stream_.reset();
    song_.reset();
    image_.reset();
    imageSize_ = 0;
}

bool Music::load(const char* path)
{
    release();
    // The device is opened by the first load and tried again by each later one while
    // it fails; the music is decoded either way.
    AudioDevice::initialise();
    error_.clear();
    if (!path)
        return fail("no file named");
    VFILE* file = vfs_fopen(path, "rb");
    if (!file) {
        const int code = vfs_lastError();
        return fail(std::string(code == VFS_ERR_READ ? "the file is damaged (" : "cannot open the file (") +
                    vfs_lastErrorText() + ")");
    }
    long size = -1;
    if (vfs_fseek(file, 0, SEEK_END) != 0 || (size = vfs_ftell(file)) == -1 || size <= 0 ||
        static_cast<unsigned long>(size) > kMaxFileSize) {
        vfs_fclose(file);
        return fail(size == 0 ? "the file is empty" : "the file's size is out of range");
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!image) {
        vfs_fclose(file);
        return fail("no memory for the file");
    }
    size_t got = 0;
    if (vfs_fseek(file, 0, SEEK_SET) == 0)
        got = vfs_fread(image.get(), 1, static_cast<size_t>(size), file);
    vfs_fclose(file);
    if (got != static_cast<size_t>(size))
        return fail("the file is damaged: " + std::to_string(got) + " of " + std::to_string(size) + " bytes could be read");

    auto song = std::make_unique<ModuleDecoder>();
    if (song->load(image.get(), static_cast<size_t>(size))) {
        // Played, a module cut short would be silent where its samples are missing.
        if (!song->damage().empty())
            return fail(song->damage());
        song_ = std::move(song);
    } else {
        auto stream = std::make_unique<SoundStream>();
        if (!stream->open(image.get(), static_cast<size_t>(size)))
            return fail("the file is damaged or not music (neither a module nor a sound stream)");
        stream_ = std::move(stream);
    }
    image_ = std::move(image);
    imageSize_ = static_cast<size_t>(size);
    return true;
}

bool Music::fail(const std::string& why)
{
    error_ = why;
    return false;
}

bool Music::play()
{
    AudioSource* source = song_ ? static_cast<AudioSource*>(song_.get()) : stream_.get();
    if (!source || !AudioDevice::isOpen())
        return false;
    AudioDevice::stop(source);
    source->rewind();
    return AudioDevice::start(source);
}

bool Music::resume()
{
    AudioSource* source = song_ ? static_cast<AudioSource*>(song_.get()) : stream_.get();
    if (!source || !AudioDevice::isOpen())
        return false;
    return AudioDevice::start(source);
}

bool Music::stop()
{
    AudioSource* source = song_ ? static_cast<AudioSource*>(song_.get()) : stream_.get();
    if (!source)
        return false;
    return AudioDevice::stop(source);
}

double Music::seek(double seconds)
{
    AudioSource* source = song_ ? static_cast<AudioSource*>(song_.get()) : stream_.get();
    if (!source)
        return 0.0;
    AudioDevice::Lock lock;
    return source->seek(seconds);
}

bool Music::isPlaying() const
{
    const AudioSource* source = song_ ? static_cast<const AudioSource*>(song_.get()) : stream_.get();
    return source && AudioDevice::isPlaying(source);
}

double Music::position() const
{
    const AudioSource* source = song_ ? static_cast<const AudioSource*>(song_.get()) : stream_.get();
    if (!source)
        return 0.0;
    AudioDevice::Lock lock;
    return source->position();
}

double Music::duration() const
{
    if (song_) {
        AudioDevice::Lock lock;
        return song_->duration();
    }
    return stream_ ? stream_->duration() : 0.0;
}
