// media_check: what a person would see and hear in a program's output, for the
// install test's shell script.
//
//     media_check picture FILE.png           a picture that is not blank
//     media_check video FILE SECONDS [PREFIX]
//                                            pictures and sound for about SECONDS,
//                                            the pictures changing, the sound not
//                                            silent; PREFIX-N.png: the pictures it looked at
//
// Prints what it found; exit status 0 when it is as asked, 1 when not, 2 bad usage.
#include "engine/platform/png_image.h"
#include "support/video_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Distinct colours (in steps of 8 per channel) and the spread of brightness.
struct PictureStats {
    size_t colours = 0;
    double deviation = 0.0;     // of the brightness, 0..255
};

PictureStats measure(const RgbaImage& image)
{
    std::set<int> colours;
    double sum = 0.0, squares = 0.0;
    const size_t n = static_cast<size_t>(image.width) * image.height;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
            const double v = (p[0] + p[1] + p[2]) / 3.0;
            sum += v;
            squares += v * v;
        }
    }
    PictureStats stats;
    stats.colours = colours.size();
    const double mean = n ? sum / n : 0.0;
    stats.deviation = n ? std::sqrt(std::max(0.0, squares / n - mean * mean)) : 0.0;
    return stats;
}

bool lively(const PictureStats& stats)
{
    return stats.colours >= 16 && stats.deviation >= 4.0;
}

int picture(const std::string& path)
{
    RgbaImage image;
    if (!readPng(path, image)) {
        std::fprintf(stderr, "media_check: %s: not a PNG picture\n", path.c_str());
        return 1;
    }
    const PictureStats stats = measure(image);
    std::printf("%s: %dx%d, %zu colours, brightness deviation %.1f\n", path.c_str(), image.width, image.height,
                stats.colours, stats.deviation);
    return lively(stats) ? 0 : 1;
}

int video(const std::string& path, double seconds, const std::string& prefix)
{
    testing_support::VideoInfo info;
    std::string error;
    if (!testing_support::probeVideo(path, info, error)) {
        std::fprintf(stderr, "media_check: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::printf("%s: %s, %s %dx%d, %lld pictures, %.2f s; %s %.2f s\n", path.c_str(), info.container.c_str(),
                info.videoCodec.c_str(), info.width, info.height, static_cast<long long>(info.frames),
                info.videoSeconds, info.audioCodec.c_str(), info.audioSeconds);
    bool good = !info.videoCodec.empty() && !info.audioCodec.empty() && std::fabs(info.videoSeconds - seconds) < 1.0 &&
                std::fabs(info.audioSeconds - seconds) < 1.0;
    // Pictures across the show: each lively, and not all the same.
    std::set<size_t> looks;
    int sampled = 0, dull = 0;
    const int64_t stride = std::max<int64_t>(1, info.frames / 8);
    if (!testing_support::readPictures(path, [&](int64_t index, const RgbaImage& image) {
            if (index % stride == stride / 2) {
                const PictureStats stats = measure(image);
                sampled++;
                looks.insert(stats.colours);
                if (!prefix.empty())
                    writePng(prefix + "-" + std::to_string(sampled) + ".png", image);
                dull += lively(stats) ? 0 : 1;
            }
            return true;
        }, error)) {
        std::fprintf(stderr, "media_check: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    std::vector<float> sound;
    if (!testing_support::readSound(path, sound, error)) {
        std::fprintf(stderr, "media_check: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    double peak = 0.0;
    for (float s : sound)
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    std::printf("%s: %d sampled pictures, %d dull, %zu different looks; sound peak %.3f\n", path.c_str(), sampled,
                dull, looks.size(), peak);
    good = good && dull <= 2 && looks.size() >= 3 && peak > 0.01;
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "picture" && argc == 3)
        return picture(argv[2]);
    if (what == "video" && (argc == 4 || argc == 5))
        return video(argv[2], std::atof(argv[3]), argc == 5 ? argv[4] : "");
    std::fprintf(stderr, "usage: media_check picture FILE.png | video FILE SECONDS [PREFIX]\n");
    return 2;
}
