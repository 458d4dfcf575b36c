// Recording speed: the demo recorded headless (--record) at 640x480, 800x600 and
// 1280x720 over a span of the show with the snow, the credits and both figures, and
// how fast against real time; then where the time goes, from the recorder's own
// account: on the main thread drawing the frames (the software renderer), reading
// them back and mixing the music, and the time it waited for the encoder; on the
// encoder's thread colour conversion, video and sound encoding and writing.
//
//     build/bench/record_bench [--from T] [--seconds S] [--fps N] [--runs R] [WxH ...]
//
// Each size is recorded R times (default 3) and the fastest run is shown (the machine
// is shared: the fastest run is the one least disturbed). The program recorded is
// build/kelvane with its archive.
#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Measure {
    long frames = 0;
    double showSeconds = 0, wallSeconds = 0, speed = 0;
    double draw = 0, read = 0, music = 0, wait = 0;         // main thread
    double convert = 0, video = 0, sound = 0, write = 0;    // encoder thread
};

// The number after `key` in `text`, or -1.
double after(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

bool parseSummary(const std::string& text, Measure& m)
{
    const size_t colon = text.find("): ");
    if (colon == std::string::npos)
        return false;
    const std::string tail = text.substr(colon + 3);
    m.frames = std::atol(tail.c_str());
    m.showSeconds = after(tail, "frames, ");
    m.wallSeconds = after(tail, "MB in ");
    m.draw = after(tail, "drawing ");
    m.read = after(tail, "reading back ");
    m.music = after(tail, "music ");
    m.wait = after(tail, "waiting for the encoder ");
    m.convert = after(tail, "colour conversion ");
    m.video = after(tail, "video ");
    m.sound = after(tail, "sound ");
    m.write = after(tail, "writing ");
    m.speed = m.wallSeconds > 0 ? m.showSeconds / m.wallSeconds : 0.0;
    return m.frames > 0 && m.wallSeconds > 0;
}

bool record(const std::string& mode, double from, double seconds, int fps, Measure& m)
{
    char folder[] = "/tmp/kelvane-record-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string out = std::string(folder) + "/bench.mp4";
    const std::string err = std::string(folder) + "/stderr.txt";
    char command[2048];
    std::snprintf(command, sizeof command,
                  "cd %s && SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} %s/kelvane --record %s --mode %s --fps %d "
                  "--start-at %g --quit-at %g 2>%s",
                  KELVANE_BINARY_DIR, KELVANE_BINARY_DIR, out.c_str(), mode.c_str(), fps, from, from + seconds, err.c_str());
    const int status = std::system(command);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(out.c_str());
    std::remove(err.c_str());
    rmdir(folder);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "record_bench: the recording at %s failed:\n%s", mode.c_str(), text.str().c_str());
        return false;
    }
    const std::string all = text.str();
    const size_t wrote = all.find("wrote ");
    return wrote != std::string::npos && parseSummary(all.substr(wrote), m);
}

}  // namespace

int main(int argc, char** argv)
{
    double from = 112.0, seconds = 12.0;
    int fps = 30, runs = 3;
    static const option options[] = {
        {"from", required_argument, nullptr, 'f'},
        {"seconds", required_argument, nullptr, 's'},
        {"fps", required_argument, nullptr, 'r'},
        {"runs", required_argument, nullptr, 'n'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        switch (c) {
        case 'f': from = std::atof(optarg); break;
        case 's': seconds = std::atof(optarg); break;
        case 'r': fps = std::atoi(optarg); break;
        case 'n': runs = std::max(1, std::atoi(optarg)); break;
        default:
            std::printf("Usage: record_bench [--from T] [--seconds S] [--fps N] [--runs R] [WxH ...]\n");
            return c == 'h' ? 0 : 2;
        }
    }
    std::vector<std::string> modes;
    for (int i = optind; i < argc; i++)
        modes.push_back(argv[i]);
    if (modes.empty())
        modes = {"640x480", "800x600", "1280x720"};

    std::printf("Recording %g s of the show from %g s at %d fps, the fastest of %d runs (seconds of the whole span)\n",
                seconds, from, fps, runs);
    std::printf("%-10s %7s %8s %7s | %8s %8s %8s %8s | %8s %8s %8s %8s\n", "mode", "frames", "x real", "wall",
                "draw", "read", "music", "wait", "convert", "video", "sound", "write");
    for (const std::string& mode : modes) {
        Measure best;
        for (int run = 0; run < runs; run++) {
            Measure m;
            if (!record(mode, from, seconds, fps, m))
                return 1;
            if (best.frames == 0 || m.wallSeconds < best.wallSeconds)
                best = m;
        }
        std::printf("%-10s %7ld %7.2fx %6.1fs | %7.2fs %7.2fs %7.2fs %7.2fs | %7.2fs %7.2fs %7.2fs %7.2fs\n", mode.c_str(),
                    best.frames, best.speed, best.wallSeconds, best.draw, best.read, best.music, best.wait, best.convert,
                    best.video, best.sound, best.write);
        std::fflush(stdout);
    }
    return 0;
}
