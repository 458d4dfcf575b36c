#include "engine/platform/module_decoder.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>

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
