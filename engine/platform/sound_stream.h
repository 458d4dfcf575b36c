// SoundStream: a sampled sound file (WAV, FLAC, Ogg Vorbis, MP3 and whatever else
// libsndfile reads) decoded from memory and converted to 44100 Hz stereo.
//
//     SoundStream stream;
//     if (stream.open(bytes, size)) stream.read(buffer, frames);
//
// The bytes are read in place: they must stay alive, unchanged, while the stream is
// open. Mono is played on both sides; of more channels the first two are used.
#pragma once

#include "engine/platform/audio_source.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct sf_private_tag;
struct _SDL_AudioStream;

class SoundStream : public AudioSource {
public:
    SoundStream() = default;
    ~SoundStream() override;
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    bool open(const void* data, size_t size);   // false when libsndfile does not take it
    void close();
    bool isOpen() const { return file_ != nullptr; }

    int fileRate() const { return fileRate_; }          // Hz
    int fileChannels() const { return fileChannels_; }
    double duration() const;                            // seconds

    size_t read(float* interleaved, size_t frames) override;
    void rewind() override;
    double seek(double seconds) override;
    double position() const override;

    // The memory the file is read from; used by libsndfile's callbacks.
    struct Memory {
        const uint8_t* data = nullptr;
        int64_t size = 0;
        int64_t at = 0;
    };

private:
    bool feed();                                // decodes one block into the converter

    Memory memory_;
    sf_private_tag* file_ = nullptr;            // owned
    _SDL_AudioStream* converter_ = nullptr;     // owned
    int fileRate_ = 0;
    int fileChannels_ = 0;
    int64_t fileFrames_ = 0;
    bool fileEnded_ = false;
    size_t framesOut_ = 0;                      // frames handed out since the start
    std::vector<float> decoded_, stereo_;
};
