// ModuleDecoder: a tracker module (Impulse Tracker and every other format libopenmpt
// knows) loaded from memory and rendered as 44100 Hz stereo.
//
//     ModuleDecoder song;
//     if (song.load(bytes, size)) { song.type(); song.duration(); song.read(buffer, frames); }
//
// Messages libopenmpt logs while loading (format quirks, damaged data it worked
// around) are kept in messages(): a clean module has none. libopenmpt also takes a
// file cut short and plays what is left, the missing samples silent, without a
// word: for an Impulse Tracker module damage() then says what is missing. The song
// plays once; read() returns fewer frames than asked at its end.
#pragma once

#include "engine/platform/audio_source.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct openmpt_module;

class ModuleDecoder : public AudioSource {
public:
    ModuleDecoder() = default;
    ~ModuleDecoder() override;
    ModuleDecoder(const ModuleDecoder&) = delete;
    ModuleDecoder& operator=(const ModuleDecoder&) = delete;

    // Parses the module; the data is copied and need not outlive the call. False when
    // the bytes are not a module libopenmpt takes; error() says why.
    bool load(const void* data, size_t size);
    void unload();
    bool isLoaded() const { return module_ != nullptr; }

    const std::string& error() const { return error_; }
    const std::vector<std::string>& messages() const { return messages_; }
    // What a module that loaded lacks ("the module is cut short: sample 3 needs
    // bytes up to ..."); empty when it is whole (or not an Impulse Tracker module).
    const std::string& damage() const { return damage_; }

    std::string type() const;                   // short format name: "it", "xm", "mod", ...
    std::string title() const;
    double duration() const;                    // seconds, 0 when nothing is loaded
    int orderCount() const;
    int currentOrder() const;                   // -1 when nothing is loaded
    int currentRow() const;
    double seek(double seconds) override;       // to the sample; notes already sounding go on
    double seekOrderRow(int order, int row);    // to the row's start; returns the position reached, seconds

    size_t read(float* interleaved, size_t frames) override;
    size_t readInt16(int16_t* interleaved, size_t frames);
    void rewind() override;
    double position() const override;

private:
    std::string metadata(const char* key) const;
    static void logMessage(const char* message, void* user);

    openmpt_module* module_ = nullptr;          // owned
    std::vector<float> scratch_;                // samples skipped by seek()
    std::string error_;
    std::string damage_;
    std::vector<std::string> messages_;
};
