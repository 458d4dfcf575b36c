// AudioDevice: the process's one sound output (an SDL2 audio device, 44100 Hz stereo
// float) and the mixer behind it. Every AudioSource started on it is read on SDL's
// audio thread, summed and clipped to -1..1.
//
//     if (AudioDevice::initialise())
//         AudioDevice::start(&song);
//     ...
//     AudioDevice::stop(&song);        // from here on the device no longer touches it
//
// initialise() opens the device and remembers it; after a failure (no audio driver,
// no device: the usual case on a machine without sound) the next call tries again.
// With SDL_AUDIODRIVER=dummy a silent device takes samples in real time; with =disk
// they go to SDL_DISKAUDIOFILE (SDL_DISKAUDIODELAY=0: as fast as they come).
//
// openCapture() opens a device without a sound card instead: nothing plays by itself
// and render() pulls the mix on the caller's thread, as many samples as it asks for,
// so a recording takes exactly the sound that belongs to each picture.
#pragma once

#include <cstddef>

#include <string>

class AudioSource;

class AudioDevice {
public:
    static constexpr int kMaxSources = 32;      // sounds mixed at once
    static constexpr int kBufferFrames = 1024;  // device buffer: about 23 ms

    static bool initialise();                   // true when the device is open
    static bool openCapture();                  // closes a sound card device first
    static bool isOpen();
    static bool isCapture();                    // opened by openCapture()
    // Capture only: mixes `frames` frames (silence where nothing plays) on the
    // calling thread; returns the frames written (0 without a capture device).
    static size_t render(float* interleaved, size_t frames);
    static void shutdown();                     // closes the device; sources are dropped
    static std::string driverName();            // empty when closed

    static bool start(AudioSource* source);     // false when closed or full; not owned
    static bool stop(AudioSource* source);      // false when closed
    static bool isPlaying(const AudioSource* source);   // false once stopped or ended
    static int playingCount();

    // Holds the mixer while a playing source is read or changed from another thread.
    class Lock {
    public:
        Lock();
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };
};
