// Music: one piece of music read from the archive and played on the audio device.
//
//     Music music;
//     music.load("sound\\yvo.it");    // the whole file is read into memory
//     music.play();                    // from the start
//     music.seek(120.0);               // to the sample: as if it had played from 0
//     music.position();                // seconds, to keep pictures in step with it
//
// The file plays as a tracker module when libopenmpt takes it, otherwise as a
// sampled stream (WAV, FLAC, Ogg, MP3) through libsndfile. A module cut short
// (ModuleDecoder::damage) does not load: it would play with its samples missing.
// Loading still decodes when no audio device opens (a machine without sound): play()
// then reports false and the program runs on in silence. Every failure is a false result; nothing is shown, but
// error() says why the last load failed, for the program to report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ModuleDecoder;
class SoundStream;

class Music {
public:
    static constexpr size_t kMaxFileSize = 256u << 20;   // bytes; larger files are refused

    Music();
    virtual ~Music();                  // stops, then releases the stream or song, then the image
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Reads the whole file through the archive. A second load releases what the first
    // one loaded.
    bool load(const char* path);
    // Why the last load failed ("not found", a damaged file...); empty after a success.
    const std::string& error() const { return error_; }
    bool play();                       // from the start; false without music or without a device
    bool stop();                       // false without music or without a device
    // Plays on from where the position stands (after stop() and seek()); false as play().
    bool resume();
    // Moves the music to `seconds` from its start, to the sample, playing or not;
    // returns the position reached (0 without music).
    double seek(double seconds);
    bool isPlaying() const;            // false once stopped or ended
    double position() const;           // seconds played (rendered) since play(); 0 without music
    double duration() const;           // seconds; 0 without music

    bool isSong() const { return song_ != nullptr; }      // loaded as a tracker module
    bool isStream() const { return stream_ != nullptr; }  // loaded as a sampled stream
    const uint8_t* image() const { return image_.get(); } // the file as read; null without music
    size_t imageSize() const { return imageSize_; }

private:
    void release();
    bool fail(const std::string& why);

    std::unique_ptr<uint8_t[]> image_;          // the sources play from it
    size_t imageSize_ = 0;
    std::unique_ptr<SoundStream> stream_;       // non-null when the file is a stream
    std::unique_ptr<ModuleDecoder> song_;       // non-null when the file is a module
    std::string error_;
};
