#include "engine/platform/module_decoder.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// [SECTION] Impulse Tracker layout: what the header promises must be in the file

constexpr size_t kItHeaderSize = 192;           // orders and offset tables follow
constexpr uint64_t kItInstrumentSize = 554;     // of the format of Impulse Tracker 2
constexpr uint64_t kItOldInstrumentSize = 4;    // older instruments: only their tag is looked at
constexpr uint64_t kItSampleHeaderSize = 80;
constexpr uint64_t kItPatternHeaderSize = 8;

unsigned itWord(const uint8_t* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

uint32_t itLong(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string cutShort(const std::string& what, uint64_t end, size_t size)
{
    return "the module is cut short: " + what + " needs bytes up to " + std::to_string(end) + ", the file has " +
           std::to_string(size);
}

// Where a sample's data end: raw, or compressed in blocks that each give their length.
uint64_t itSampleEnd(const uint8_t* data, size_t size, const uint8_t* header)
{
    const unsigned flags = header[18];
    const uint64_t length = itLong(header + 48), start = itLong(header + 72);
    const uint64_t bytesPerSample = (flags & 2) ? 2 : 1, channels = (flags & 4) ? 2 : 1;
    if (!(flags & 1) || length == 0)
        return 0;                       // no data
    if (!(flags & 8))
        return start + length * bytesPerSample * channels;
    const uint64_t blockSamples = (flags & 2) ? 0x4000 : 0x8000;
    uint64_t at = start;
    for (uint64_t channel = 0; channel < channels; channel++) {
        for (uint64_t left = length; left > 0; left -= std::min(left, blockSamples)) {
            if (at + 2 > size)
                return at + 2;
            at += 2 + itWord(data + at);
        }
    }
    return at;
}

// Why a file libopenmpt took as an Impulse Tracker module lacks part of itself (it
// plays such a file, the missing samples silent), or "" when all is there or the
// file is of another format.
std::string itModuleDamage(const uint8_t* data, size_t size)
{
    if (size < 4 || std::memcmp(data, "IMPM", 4) != 0)
        return std::string();
    if (size < kItHeaderSize)
        return cutShort("its header", kItHeaderSize, size);
    const uint64_t orders = itWord(data + 32), instruments = itWord(data + 34), samples = itWord(data + 36),
                   patterns = itWord(data + 38);
    const uint64_t tables = kItHeaderSize + orders + 4 * (instruments + samples + patterns);
    if (tables > size)
        return cutShort("its tables", tables, size);
    const uint8_t* offsets = data + kItHeaderSize + orders;
    const uint64_t instrumentSize = itWord(data + 42) >= 0x200 ? kItInstrumentSize : kItOldInstrumentSize;
    // Of the parts that do not fit, the one that starts first is where the file was cut.
    uint64_t firstStart = UINT64_MAX, firstEnd = 0;
    std::string first;
    for (uint64_t i = 0; i < instruments + samples + patterns; i++) {
        const uint64_t at = itLong(offsets + 4 * i);
        if (at == 0)
            continue;                   // none
        std::string what;
        uint64_t start = at, end = 0;
        if (i < instruments) {
            what = "instrument " + std::to_string(i + 1);
            end = at + instrumentSize;
        } else if (i < instruments + samples) {
            what = "sample " + std::to_string(i - instruments + 1);
            end = at + kItSampleHeaderSize;
            if (end <= size && itSampleEnd(data, size, data + at) > end) {
                start = itLong(data + at + 72);      // the sample's data, apart from its header
                end = itSampleEnd(data, size, data + at);
            }
        } else {
            what = "pattern " + std::to_string(i - instruments - samples);
            end = at + kItPatternHeaderSize;
            if (end <= size)
                end += itWord(data + at);
        }
        if (end > size && start < firstStart) {
            firstStart = start;
            firstEnd = end;
            first = what;
        }
    }
    return first.empty() ? std::string() : cutShort(first, firstEnd, size);
}

}  // namespace

ModuleDecoder::~ModuleDecoder()
{
    unload();
}

void ModuleDecoder::logMessage(const char* message, void* user)
{
    if (message && user)
        static_cast<ModuleDecoder*>(user)->messages_.emplace_back(message);
}

bool ModuleDecoder::load(const void* data, size_t size)
{
    unload();
    error_.clear();
    damage_.clear();
    messages_.clear();
    if (!data || size == 0) {
        error_ = "no data";
        return false;
    }
    int errorCode = OPENMPT_ERROR_OK;
    const char* errorMessage = nullptr;
    module_ = openmpt_module_create_from_memory2(data, size, &ModuleDecoder::logMessage, this,
                                                 openmpt_error_func_store, nullptr, &errorCode,
                                                 &errorMessage, nullptr);
    if (!module_) {
        error_ = errorMessage ? errorMessage : "not a module";
        openmpt_free_string(errorMessage);
        return false;
    }
    openmpt_free_string(errorMessage);
    damage_ = itModuleDamage(static_cast<const uint8_t*>(data), size);
    // Later messages would arrive on the audio thread: keep only those of loading.
    openmpt_module_set_log_func(module_, openmpt_log_func_silent, nullptr);
    openmpt_module_set_error_func(module_, openmpt_error_func_ignore, nullptr);
    openmpt_module_set_repeat_count(module_, 0);
    // A seek restores the notes already sounding at that moment, not only the row.
    openmpt_module_ctl_set_boolean(module_, "seek.sync_samples", 1);
    return true;
}

void ModuleDecoder::unload()
{
    if (module_)
        openmpt_module_destroy(module_);
    module_ = nullptr;
}

std::string ModuleDecoder::metadata(const char* key) const
{
    if (!module_)
        return std::string();
    const char* value = openmpt_module_get_metadata(module_, key);
    std::string text = value ? value : "";
    openmpt_free_string(value);
    return text;
}

std::string ModuleDecoder::type() const
{
    return metadata("type");
}

std::string ModuleDecoder::title() const
{
    return metadata("title");
}

double ModuleDecoder::duration() const
{
    return module_ ? openmpt_module_get_duration_seconds(module_) : 0.0;
}

int ModuleDecoder::orderCount() const
{
    return module_ ? openmpt_module_get_num_orders(module_) : 0;
}

int ModuleDecoder::currentOrder() const
{
    return module_ ? openmpt_module_get_current_order(module_) : -1;
}

int ModuleDecoder::currentRow() const
{
    return module_ ? openmpt_module_get_current_row(module_) : -1;
}

double ModuleDecoder::seek(double seconds)
{
    if (!module_)
        return 0.0;
    // libopenmpt lands on the start of the row at or after the time asked and brings
    // back the notes sounding there, though not every voice's state (echoes, fading
    // notes). Land a little before, where it differs, and render up to the sample:
    // what follows is then the piece as played from the start.
    constexpr double kLeadIn = 2.0;             // seconds rendered before the sample
    const int64_t target = std::llround(std::max(0.0, seconds) * kSampleRate);
    double from = std::max(0.0, static_cast<double>(target) / kSampleRate - kLeadIn);
    double reached = openmpt_module_set_position_seconds(module_, from);
    for (int attempt = 1; std::llround(reached * kSampleRate) > target && from > 0.0; attempt++) {
        from = std::max(0.0, from - 0.5 * attempt);
        reached = openmpt_module_set_position_seconds(module_, from);
    }
    int64_t skip = target - std::llround(reached * kSampleRate);
    constexpr size_t kBlock = 4096;
    scratch_.resize(kBlock * kChannels);
    while (skip > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(skip, kBlock));
        const size_t got = read(scratch_.data(), want);
        skip -= static_cast<int64_t>(got);
        if (got < want)
            break;                              // the song ended before the time asked
    }
    return position();
}

double ModuleDecoder::seekOrderRow(int order, int row)
{
    return module_ ? openmpt_module_set_position_order_row(module_, order, row) : 0.0;
}

size_t ModuleDecoder::read(float* interleaved, size_t frames)
{
    if (!module_ || !interleaved)
        return 0;
    return openmpt_module_read_interleaved_float_stereo(module_, kSampleRate, frames, interleaved);
}

size_t ModuleDecoder::readInt16(int16_t* interleaved, size_t frames)
{
    if (!module_ || !interleaved)
        return 0;
    return openmpt_module_read_interleaved_stereo(module_, kSampleRate, frames, interleaved);
}

void ModuleDecoder::rewind()
{
    if (module_)
        openmpt_module_set_position_seconds(module_, 0.0);
}

double ModuleDecoder::position() const
{
    return module_ ? openmpt_module_get_position_seconds(module_) : 0.0;
}
