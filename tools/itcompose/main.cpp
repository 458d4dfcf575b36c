// itcompose: the module compiler. Reads a score and its instrument files, synthesises
// the instruments and writes an Impulse Tracker module; optionally renders that module
// through the engine's module decoder to a WAV file and reports its figures.
#include "engine/platform/module_decoder.h"
#include "render_stats.h"
#include "score_parser.h"
#include "song_compiler.h"
#include "it_writer.h"
#include "wav_file.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: itcompose [options] SCORE\n"
                 "Compiles a score (and the instrument files it names) into an Impulse Tracker module.\n"
                 "\n"
                 "  -o, --output FILE   write the module to FILE\n"
                 "      --wav FILE      render the module to a 16-bit stereo WAV file (44100 Hz)\n"
                 "      --report        print the start time of every order entry and section\n"
                 "      --analyse       render the module and print its level, width and render time\n"
                 "      --samples DIR   write every synthesised sample to DIR as a WAV file\n"
                 "      --version       the program's version\n"
                 "  -h, --help          show this text\n");
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void printTiming(const CompiledSong& song)
{
    std::printf("order  start (s)  rows  pattern\n");
    for (size_t i = 0; i < song.orders.size(); i++)
        std::printf("%5zu  %9.4f  %4d  %s\n", i, song.orders[i].start, song.orders[i].rows, song.orders[i].pattern.c_str());
    std::printf("end    %9.4f\n", song.length);
    for (const SectionTiming& section : song.sections)
        std::printf("section %-12s %9.4f s (wanted %.4f)\n", section.name.c_str(), section.actual, section.expected);
}

bool writeSamples(const ItModule& module, const std::string& directory)
{
    for (size_t i = 0; i < module.samples.size(); i++) {
        const ItSample& sample = module.samples[i];
        std::vector<float> audio(sample.data.size());
        for (size_t j = 0; j < audio.size(); j++)
            audio[j] = sample.data[j] / 32767.0f;
        std::string name = sample.name;
        for (char& c : name)
            if (c == ' ' || c == '/')
                c = '_';
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "%02zu_", i + 1);
        const std::string path = directory + "/" + prefix + name + ".wav";
        if (!writeWav16(path, audio, sample.stereo ? 2 : 1, sample.c5Speed)) {
            std::fprintf(stderr, "itcompose: cannot write '%s'\n", path.c_str());
            return false;
        }
    }
    return true;
}

// Renders the whole module; false when libopenmpt refuses it or complains.
bool render(const std::vector<uint8_t>& bytes, std::vector<float>& audio, RenderStats& stats, double& cpu,
            ModuleDecoder& decoder)
{
    if (!decoder.load(bytes.data(), bytes.size())) {
        std::fprintf(stderr, "itcompose: libopenmpt does not load the module: %s\n", decoder.error().c_str());
        return false;
    }
    for (const std::string& message : decoder.messages())
        std::fprintf(stderr, "itcompose: libopenmpt: %s\n", message.c_str());
    const size_t chunk = 4096;
    std::vector<float> block(2 * chunk);
    const double start = cpuSeconds();
    for (;;) {
        const size_t frames = decoder.read(block.data(), chunk);
        if (frames == 0)
            break;
        stats.add(block.data(), frames);
        audio.insert(audio.end(), block.begin(), block.begin() + static_cast<long>(2 * frames));
    }
    cpu = cpuSeconds() - start;
    return decoder.messages().empty();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string output, wav;
    bool report = false, analyse = false;
    std::string sampleDirectory;
    enum { kWav = 1000, kReport, kAnalyse, kSamples };
    static const option options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"wav", required_argument, nullptr, kWav},
        {"report", no_argument, nullptr, kReport},
        {"analyse", no_argument, nullptr, kAnalyse},
        {"samples", required_argument, nullptr, kSamples},
        {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    tool::setProgramName(argv, "itcompose");
    int option;
    while ((option = getopt_long(argc, argv, "o:h", options, nullptr)) != -1) {
        switch (option) {
        case 'o': output = optarg; break;
        case kWav: wav = optarg; break;
        case kReport: report = true; break;
        case kAnalyse: analyse = true; break;
        case kSamples: sampleDirectory = optarg; break;
        case 'h': usage(stdout); return 0;
        case tool::kVersionOption: return tool::printVersion();
        default: return tool::usageError();
        }
    }
    if (optind + 1 != argc)
        return tool::usageError(optind == argc ? "no score given" : "one score only");

    CompiledSong song;
    std::vector<uint8_t> bytes;
    try {
        song = compileSong(ScoreParser::parseFile(argv[optind]));
        bytes = writeItModule(song.module);
    } catch (const ScoreError& error) {
        std::fprintf(stderr, "itcompose: %s\n", error.what());
        return 1;
    }
    if (!output.empty() && !writeFile(output, bytes)) {
        std::fprintf(stderr, "itcompose: cannot write '%s'\n", output.c_str());
        return 1;
    }
    if (report)
        printTiming(song);
    if (!sampleDirectory.empty() && !writeSamples(song.module, sampleDirectory))
        return 1;
    if (wav.empty() && !analyse)
        return 0;

    ModuleDecoder decoder;
    std::vector<float> audio;
    RenderStats stats;
    double cpu = 0;
    if (!render(bytes, audio, stats, cpu, decoder))
        return 1;
    if (!wav.empty() && !writeWav16(wav, audio, 2, AudioSource::kSampleRate)) {
        std::fprintf(stderr, "itcompose: cannot write '%s'\n", wav.c_str());
        return 1;
    }
    if (analyse) {
        std::printf("module      %zu bytes, type %s, duration %.3f s (libopenmpt)\n", bytes.size(),
                    decoder.type().c_str(), decoder.duration());
        std::printf("rendered    %.3f s in %.3f s of CPU (%.0fx real time)\n", stats.seconds(), cpu,
                    cpu > 0 ? stats.seconds() / cpu : 0.0);
        std::printf("peak        %.2f dBFS\n", stats.peakDb());
        std::printf("loudness    %.2f dBFS RMS\n", stats.rmsDb());
        std::printf("silence     longest %.2f s inside, %.2f s at the end\n", stats.longestSilence(),
                    stats.trailingSilence());
        std::printf("width       side/mid %.3f, correlation %.3f\n", stats.sideToMid(), stats.correlation());
    }
    return 0;
}
