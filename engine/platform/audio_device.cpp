#include "engine/platform/audio_device.h"

#include "engine/platform/audio_source.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct DeviceState {
    SDL_AudioDeviceID id = 0;
    bool capture = false;                       // openCapture(): no sound card, render() pulls
    bool subsystem = false;                     // SDL_INIT_AUDIO held by us
    std::array<AudioSource*, AudioDevice::kMaxSources> sources{};
    std::vector<float> scratch;                 // one source's block, audio thread only
};

DeviceState& state()
{
    static DeviceState device;
    return device;
}

void mixInto(float* out, size_t frames)
{
    DeviceState& device = state();
    std::fill(out, out + frames * AudioSource::kChannels, 0.0f);
    if (device.scratch.size() < frames * AudioSource::kChannels)
        device.scratch.resize(frames * AudioSource::kChannels);    // only if SDL asks for more than agreed
    for (AudioSource*& source : device.sources) {
        if (!source)
            continue;
        const size_t got = source->read(device.scratch.data(), frames);
        for (size_t i = 0; i < got * AudioSource::kChannels; i++)
            out[i] += device.scratch[i];
        if (got < frames)
            source = nullptr;                   // ended: it no longer plays
    }
    for (size_t i = 0; i < frames * AudioSource::kChannels; i++)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void SDLCALL mix(void*, Uint8* stream, int length)
{
    mixInto(reinterpret_cast<float*>(stream), static_cast<size_t>(length) / (sizeof(float) * AudioSource::kChannels));
}

}  // namespace

bool AudioDevice::initialise()
{
    DeviceState& device = state();
    if (device.id != 0 || device.capture)
        return true;
    if (!device.subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        device.subsystem = true;
    }
    SDL_AudioSpec want{};
    want.freq = AudioSource::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioSource::kChannels;
    want.samples = kBufferFrames;
    want.callback = mix;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device.id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device.subsystem = false;
        return false;
    }
    device.scratch.assign(static_cast<size_t>(std::max<int>(have.samples, kBufferFrames)) * AudioSource::kChannels, 0.0f);
    device.sources.fill(nullptr);
    SDL_PauseAudioDevice(device.id, 0);
    return true;
}

bool AudioDevice::openCapture()
{
    DeviceState& device = state();
    if (device.capture)
        return true;
    shutdown();
    device.capture = true;
    device.scratch.assign(static_cast<size_t>(kBufferFrames) * AudioSource::kChannels, 0.0f);
    device.sources.fill(nullptr);
    return true;
}

bool AudioDevice::isOpen()
{
    return state().id != 0 || state().capture;
}

bool AudioDevice::isCapture()
{
    return state().capture;
}

size_t AudioDevice::render(float* interleaved, size_t frames)
{
    if (!state().capture || !interleaved)
        return 0;
    // In blocks the size of the scratch buffer, so that no block allocates.
    size_t done = 0;
    while (done < frames) {
        const size_t block = std::min<size_t>(frames - done, kBufferFrames);
        mixInto(interleaved + done * AudioSource::kChannels, block);
        done += block;
    }
    return frames;
}

void AudioDevice::shutdown()
{
    DeviceState& device = state();
    if (device.id != 0)
        SDL_CloseAudioDevice(device.id);     // waits for the audio thread to finish
    device.id = 0;
    device.capture = false;
    device.sources.fill(nullptr);
    if (device.subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.subsystem = false;
}

std::string AudioDevice::driverName()
{
    if (state().capture)
        return "capture";
    if (!isOpen())
        return std::string();
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

bool AudioDevice::start(AudioSource* source)
{
    DeviceState& device = state();
    if (!isOpen() || !source)
        return false;
    Lock lock;
    for (AudioSource* playing : device.sources)
        if (playing == source)
            return true;
    for (AudioSource*& slot : device.sources)
        if (!slot) {
            slot = source;
            return true;
        }
    return false;
}

bool AudioDevice::stop(AudioSource* source)
{
    DeviceState& device = state();
    if (!isOpen())
        return false;
    Lock lock;
    for (AudioSource*& slot : device.sources)
        if (slot == source)
            slot = nullptr;
    return true;
}

bool AudioDevice::isPlaying(const AudioSource* source)
{
    DeviceState& device = state();
    if (!isOpen() || !source)
        return false;
    Lock lock;
    return std::find(device.sources.begin(), device.sources.end(), source) != device.sources.end();
}

int AudioDevice::playingCount()
{
    DeviceState& device = state();
    if (!isOpen())
        return 0;
    Lock lock;
    return static_cast<int>(std::count_if(device.sources.begin(), device.sources.end(),
                                          [](const AudioSource* s) { return s != nullptr; }));
}

AudioDevice::Lock::Lock()
{
    if (state().id != 0)
        SDL_LockAudioDevice(state().id);
}

AudioDevice::Lock::~Lock()
{
    if (state().id != 0)
        SDL_UnlockAudioDevice(state().id);
}
