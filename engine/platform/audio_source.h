// AudioSource: something that produces 44100 Hz interleaved stereo float samples for
// the audio device to mix (a tracker module, a decoded stream).
//
// The device calls read() from its own thread while the source is playing; any
// other access to a playing source happens under AudioDevice::Lock.
#pragma once

#include <cstddef>

class AudioSource {
public:
    static constexpr int kSampleRate = 44100;   // Hz, every source renders at this rate
    static constexpr int kChannels = 2;         // interleaved left, right

    virtual ~AudioSource() = default;

    // Writes up to `frames` frames (2 floats each, nominally -1..1); returns the number
    // written. Fewer than asked means the source has ended.
    virtual size_t read(float* interleaved, size_t frames) = 0;
    virtual void rewind() = 0;                  // back to the start
    // Moves to the sample nearest `seconds` (sample n plays at n / 44100 s), so that
    // what follows is what a play from the start would give there; returns the
    // position reached, which is short of the time asked only past the end.
    virtual double seek(double seconds) = 0;
    virtual double position() const = 0;        // seconds from the start
};
