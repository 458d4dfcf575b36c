#include "engine/platform/sound_stream.h"

#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBlockFrames = 4096;              // decoded per step
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;                // Hz

SoundStream::Memory& memoryOf(void* user)
{
    return *static_cast<SoundStream::Memory*>(user);
}

sf_count_t memoryLength(void* user)
{
    return memoryOf(user).size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    SoundStream::Memory& memory = memoryOf(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = memory.at;
    else if (whence == SEEK_END)
        base = memory.size;
    else if (whence != SEEK_SET)
        return -1;
    const sf_count_t target = base + offset;
    if (target < 0 || target > memory.size)
        return -1;
    memory.at = target;
    return memory.at;
}

sf_count_t memoryRead(void* buffer, sf_count_t count, void* user)
{
    SoundStream::Memory& memory = memoryOf(user);
    const sf_count_t available = std::max<sf_count_t>(0, memory.size - memory.at);
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, available);
    if (taken > 0)
        std::copy(memory.data + memory.at, memory.data + memory.at + taken, static_cast<uint8_t*>(buffer));
    memory.at += taken;
    return taken;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;                                   // read only
}

sf_count_t memoryTell(void* user)
{
    return memoryOf(user).at;
}

}  // namespace

SoundStream::~SoundStream()
{
    close();
}

bool SoundStream::open(const void* data, size_t size)
{
    close();
    if (!data || size == 0)
        return false;
    memory_.data = static_cast<const uint8_t*>(data);
    memory_.size = static_cast<int64_t>(size);
    memory_.at = 0;
    static SF_VIRTUAL_IO io = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory_);
    if (!file)
        return false;
    if (info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1 || info.samplerate > kMaxRate ||
        info.frames < 0) {
        sf_close(file);
        return false;
    }
    SDL_AudioStream* converter = SDL_NewAudioStream(AUDIO_F32SYS, kChannels, info.samplerate, AUDIO_F32SYS,
                                                    kChannels, kSampleRate);
    if (!converter) {
        sf_close(file);
        return false;
    }
    file_ = file;
    converter_ = converter;
    fileRate_ = info.samplerate;
    fileChannels_ = info.channels;
    fileFrames_ = info.frames;
    fileEnded_ = false;
    framesOut_ = 0;
    decoded_.assign(static_cast<size_t>(kBlockFrames) * info.channels, 0.0f);
    stereo_.assign(static_cast<size_t>(kBlockFrames) * kChannels, 0.0f);
    return true;
}

void SoundStream::close()
{
    if (file_)
        sf_close(file_);
    if (converter_)
        SDL_FreeAudioStream(converter_);
    file_ = nullptr;
    converter_ = nullptr;
    memory_ = Memory();
    fileRate_ = fileChannels_ = 0;
    fileFrames_ = 0;
    framesOut_ = 0;
}

double SoundStream::duration() const
{
    return fileRate_ > 0 ? static_cast<double>(fileFrames_) / fileRate_ : 0.0;
}

bool SoundStream::feed()
{
    const sf_count_t frames = sf_readf_float(file_, decoded_.data(), kBlockFrames);
    if (frames <= 0) {
        // SDL's resampler keeps its last few frames back even when flushed: push them
        // out with silence; read() stops at the file's own length.
        fileEnded_ = true;
        std::fill(stereo_.begin(), stereo_.end(), 0.0f);
        for (int pushed = 0; pushed < fileRate_ / 10 + 1; pushed += kBlockFrames)
            SDL_AudioStreamPut(converter_, stereo_.data(), static_cast<int>(stereo_.size() * sizeof(float)));
        SDL_AudioStreamFlush(converter_);
        return false;
    }
    for (sf_count_t i = 0; i < frames; i++) {
        const float* in = &decoded_[static_cast<size_t>(i) * fileChannels_];
        stereo_[2 * i] = in[0];
        stereo_[2 * i + 1] = fileChannels_ > 1 ? in[1] : in[0];
    }
    return SDL_AudioStreamPut(converter_, stereo_.data(), static_cast<int>(frames * kChannels * sizeof(float))) == 0;
}

size_t SoundStream::read(float* interleaved, size_t frames)
{
    if (!file_ || !interleaved)
        return 0;
    if (fileFrames_ > 0 && fileFrames_ < (int64_t(1) << 40)) {      // a known length
        const size_t total = static_cast<size_t>(
            (static_cast<unsigned long long>(fileFrames_) * kSampleRate + fileRate_ - 1) / fileRate_);
        frames = std::min(frames, total - std::min(total, framesOut_));
    }
    const size_t frameBytes = kChannels * sizeof(float);
    size_t done = 0;
    while (done < frames) {
        if (!fileEnded_ && static_cast<size_t>(SDL_AudioStreamAvailable(converter_)) < (frames - done) * frameBytes) {
            if (!feed() && !fileEnded_)
                break;                          // the converter refused the block
            continue;
        }
        const int got = SDL_AudioStreamGet(converter_, interleaved + done * kChannels,
                                           static_cast<int>((frames - done) * frameBytes));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got) / frameBytes;
    }
    framesOut_ += done;
    return done;
}

void SoundStream::rewind()
{
    if (!file_)
        return;
    sf_seek(file_, 0, SEEK_SET);
    SDL_AudioStreamClear(converter_);
    fileEnded_ = false;
    framesOut_ = 0;
}

double SoundStream::seek(double seconds)
{
    if (!file_)
        return 0.0;
    // The file's frame at that time, then the converter's output from there: the
    // resampler starts afresh, a few samples' difference from a play from the start.
    const int64_t target = std::llround(std::max(0.0, seconds) * kSampleRate);
    int64_t fileFrame = target * fileRate_ / kSampleRate;
    if (fileFrames_ > 0)
        fileFrame = std::min<int64_t>(fileFrame, fileFrames_);
    if (sf_seek(file_, fileFrame, SEEK_SET) < 0) {
        sf_seek(file_, 0, SEEK_SET);
        fileFrame = 0;
    }
    SDL_AudioStreamClear(converter_);
    fileEnded_ = false;
    framesOut_ = static_cast<size_t>(fileFrame * kSampleRate / fileRate_);
    return position();
}

double SoundStream::position() const
{
    return static_cast<double>(framesOut_) / kSampleRate;
}
