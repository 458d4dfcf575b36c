// The demo recording itself (--record) and starting anywhere (--start-at), run end to
// end as people run them, headless; the files read back as a player reads them.
//
// The spans here are short enough for every CI run. KELVANE_RECORD_FULL=1 in the
// environment records the whole show instead and checks it as a release is checked
// (scripts/record-check.sh runs that and prints what it measured).
#include "engine/platform/module_decoder.h"
#include "support/test_support.h"
#include "support/video_file.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

struct ProgramRun {
    int exitCode = -1000;
    std::string err;
};

// Runs the demo with a hard time limit in `folder`; `shell` goes before it (ulimit...).
ProgramRun runDemo(const std::string& arguments, const std::string& folder, const std::string& shell = "",
                   int seconds = 600)
{
    const std::string errFile = folder + "/stderr.txt";
    const std::string command = "cd '" + folder + "' && " + shell +
                                " env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "timeout -s KILL " + std::to_string(seconds) + " " + binaryPath("kelvane") + " " +
                                arguments + " </dev/null >/dev/null 2>" + errFile;
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    ProgramRun run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.err = readFile(errFile);
    std::filesystem::remove(errFile);
    return run;
}

// Names in a folder (the run's leftovers), sorted.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The sections of the piece and the times they start at, as the module compiler
// reports them (itcompose --report): "section NAME SECONDS s (wanted ...)".
std::vector<std::pair<std::string, double>> sectionTimes()
{
    ScratchDir scratch;
    const std::string report = scratch.file("report.txt");
    const std::string command = binaryPath("tools/itcompose/itcompose") + " --report " +
                                testing_support::sourcePath("content/music/score.txt") + " >" + report;
    std::vector<std::pair<std::string, double>> sections;
    if (std::system(command.c_str()) != 0)
        return sections;
    std::istringstream lines(readFile(report));
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        double at = 0.0;
        if (std::sscanf(line.c_str(), "section %63s %lf s", name, &at) == 2)
            sections.emplace_back(name, at);
    }
    return sections;
}

// The piece from its start as the engine's decoder plays it, to `seconds`, in mono.
std::vector<float> playPiece(double seconds)
{
    const std::string bytes = readFile(binaryPath("data/sound/yvo.it"));
    ModuleDecoder decoder;
    std::vector<float> mono;
    if (!decoder.load(bytes.data(), bytes.size()))
        return mono;
    const size_t frames = static_cast<size_t>(seconds * 44100.0);
    std::vector<float> stereo(2 * frames);
    stereo.resize(2 * decoder.read(stereo.data(), frames));
    for (size_t i = 0; i + 1 < stereo.size(); i += 2)
        mono.push_back(stereo[i] + stereo[i + 1]);
    return mono;
}

std::vector<float> toMono(const std::vector<float>& stereo)
{
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); i++)
        mono[i] = stereo[2 * i] + stereo[2 * i + 1];
    return mono;
}

// Where the music that starts at `at` seconds of the piece lies in a recording whose
// first sample is `recordedFrom` seconds of the piece: the offset, in seconds, that
// best lines up half a second of the piece from there with the recording (normalised
// correlation, searched 0.25 s either way: first coarsely, then to the sample).
double offsetInRecording(const std::vector<float>& piece, const std::vector<float>& recording, double recordedFrom,
                         double at)
{
    constexpr long kWindow = 22050, kReach = 11025;
    const long from = static_cast<long>(std::llround(at * 44100.0));
    const long expected = from - static_cast<long>(std::llround(recordedFrom * 44100.0));
    auto score = [&](long lag, long stride) {
        double dot = 0.0, a = 0.0, b = 0.0;
        for (long i = 0; i < kWindow; i += stride) {
            const long p = from + i, r = expected + lag + i;
            if (p < 0 || r < 0 || p >= static_cast<long>(piece.size()) || r >= static_cast<long>(recording.size()))
                continue;
            dot += static_cast<double>(piece[p]) * recording[r];
            a += static_cast<double>(piece[p]) * piece[p];
            b += static_cast<double>(recording[r]) * recording[r];
        }
        return a > 0.0 && b > 0.0 ? dot / std::sqrt(a * b) : -1.0;
    };
    long best = 0;
    double bestScore = -2.0;
    for (long lag = -kReach; lag <= kReach; lag += 8)
        if (const double s = score(lag, 4); s > bestScore)
            bestScore = s, best = lag;
    const long coarse = best;
    for (long lag = coarse - 16; lag <= coarse + 16; lag++)
        if (const double s = score(lag, 1); s > bestScore)
            bestScore = s, best = lag;
    return static_cast<double>(best) / 44100.0;
}

bool fullRun()
{
    const char* full = std::getenv("KELVANE_RECORD_FULL");
    return full && *full && std::string(full) != "0";
}

// The step --frame-step takes for the frames of a recording at `fps`: written out so
// that it parses to the very float a recording steps by.
std::string frameStepFor(int fps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", 1.0 / fps);
    return text;
}

// The whole show recorded once at 640x480 and 30 fps, as the README says to (full
// runs only; shared by the tests of one process).
const std::string& wholeShow()
{
    static ScratchDir folder;
    static std::string path;
    if (path.empty()) {
        const ProgramRun run = runDemo("--record show.mp4 --mode 640x480", folder.path(), "", 3600);
        if (run.exitCode == 0)
            path = folder.file("show.mp4");
        else
            std::fprintf(stderr, "the whole show could not be recorded:\n%s", run.err.c_str());
        const size_t summary = run.err.find("wrote ");
        if (summary != std::string::npos)
            std::printf("%s", run.err.substr(summary).c_str());
    }
    return path;
}

// A hash of every decoded picture of a file, in order.
std::vector<uint64_t> pictureHashes(const std::string& path)
{
    std::vector<uint64_t> hashes;
    std::string error;
    testing_support::readPictures(
        path,
        [&](int64_t, const RgbaImage& picture) {
            uint64_t h = 1469598103934665603ull;
            for (uint8_t byte : picture.pixels)
                h = (h ^ byte) * 1099511628211ull;
            hashes.push_back(h);
            return true;
        },
        error);
    return hashes;
}

}  // namespace

// A short clip: its size, rate and length, sound as long as the pictures and not
// silent, the progress line and the summary; --quiet silences both.
TEST(Record, AClipWithItsMusic)
{
    ScratchDir out;
    ProgramRun run = runDemo("--record clip.mp4 --mode 320x240 --quit-at 4", out.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("recording clip.mp4: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x real time"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("wrote clip.mp4 (MP4, H.264 + AAC, 320x240 at 30 fps)"), std::string::npos) << run.err;
    EXPECT_EQ(listing(out.path()), std::vector<std::string>{"clip.mp4"});

    testing_support::VideoInfo info;
    std::string error;
    ASSERT_TRUE(testing_support::probeVideo(out.file("clip.mp4"), info, error)) << error;
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_DOUBLE_EQ(info.fps, 30.0);
    EXPECT_NEAR(info.videoSeconds, 4.0, 1.5 / 30.0);
    EXPECT_NEAR(info.audioSeconds, info.videoSeconds, 1.0 / 30.0);
    std::vector<float> sound;
    ASSERT_TRUE(testing_support::readSound(out.file("clip.mp4"), sound, error)) << error;
    EXPECT_GT(rms(sound), 0.005) << "the music is missing";

    run = runDemo("--record quiet.mkv --mode 320x240 --fps 10 --quit-at 1 --quiet", out.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(testing_support::probeVideo(out.file("quiet.mkv"), info, error)) << error;
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.audioCodec, "opus");
    EXPECT_DOUBLE_EQ(info.fps, 10.0);
}

// Refused before anything is drawn (2: usage) or failing on the way (1), and never a
// file left behind.
TEST(Record, BadRequestsLeaveNothing)
{
    struct Case {
        const char* what;
        std::string arguments;
        int exitCode;
        const char* err;
    };
    ScratchDir out;
    std::filesystem::create_directories(out.file("folder.mp4"));
    std::filesystem::create_directories(out.file("locked"));
    std::filesystem::permissions(out.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool root = geteuid() == 0;       // root writes into a read-only folder anyway
    const Case cases[] = {
        {"unknown container", "--record show.avi", 2, "the name must end in .mp4, .mov, .mkv, .webm"},
        {"no frames", "--record show.mp4 --fps 0", 2, "bad frame rate '0'"},
        {"negative rate", "--record show.mp4 --fps -30", 2, "bad frame rate"},
        {"absurd rate", "--record show.mp4 --fps 100000", 2, "bad frame rate"},
        {"start not a number", "--record show.mp4 --start-at soon", 2, "bad start time"},
        {"odd size", "--record show.mp4 --mode 641x480", 2, "even width and height"},
        {"missing folder", "--record no/such/folder/show.mp4 --quit-at 1", 1, "cannot write 'no/such/folder/show.mp4'"},
        {"a folder", "--record folder.mp4 --quit-at 1", 1, "'folder.mp4' is a folder"},
        {"read-only folder", root ? "" : "--record locked/show.mp4 --quit-at 1", 1, "Permission denied"},
    };
    for (const Case& c : cases) {
        if (c.arguments.empty())
            continue;
        SCOPED_TRACE(c.what);
        const ProgramRun run = runDemo(c.arguments, out.path(), "", 120);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(listing(out.path()), (std::vector<std::string>{"folder.mp4", "locked"}));
        EXPECT_TRUE(std::filesystem::is_empty(out.file("locked")));
    }
    std::filesystem::permissions(out.file("locked"), std::filesystem::perms::owner_all);

    // A show that fails while loading (its credits' settings are missing) names the
    // file, fails, and leaves no empty video looking like a recording.
    ScratchDir data;
    std::filesystem::copy(testing_support::sourcePath("tests/fixtures/show/data"), data.path(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(data.file("scroller.cfg"));
    const ProgramRun run = runDemo("--record show.mp4 --mode 320x240 --quiet --data " + data.path(), out.path(), "", 120);
    EXPECT_EQ(run.exitCode, 255) << run.err;
    EXPECT_NE(run.err.find("Error loading scroller"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("scroller.cfg: cannot be read"), std::string::npos) << run.err;
    EXPECT_EQ(listing(out.path()), (std::vector<std::string>{"folder.mp4", "locked"}));
}

// A disk that fills up half way (a file size limit here) and a recording stopped with
// Ctrl+C: an error, exit 1, and neither the final name nor a temporary file remains.
TEST(Record, AFullDiskOrAnInterruptionLeavesNothing)
{
    ScratchDir out;
    ProgramRun run = runDemo("--record full.mp4 --mode 640x480 --quit-at 30", out.path(), "ulimit -f 64; trap '' XFSZ;");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written to full.mp4"), std::string::npos) << run.err;
    EXPECT_TRUE(listing(out.path()).empty());

    // Stopped from the terminal (Ctrl+C), or by the terminal going away, once the
    // temporary file exists and holds something: 128 + the signal, and nothing left.
    for (const int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string command = "cd '" + out.path() + "' && exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                    "timeout -s KILL 300 " + binaryPath("kelvane") +
                                    " --record stopped.mp4 --mode 320x240 --quiet 2>stderr.txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        bool writing = false;
        for (int i = 0; i < 2400 && !writing; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& name : listing(out.path()))
                if (name.rfind("stopped.mp4.partial", 0) == 0 && std::filesystem::file_size(out.file(name)) > 0)
                    writing = true;
        }
        EXPECT_TRUE(writing) << "no temporary file appeared";
        // `timeout` passes the signal on to the demo.
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        const std::string err = readFile(out.file("stderr.txt"));
        EXPECT_NE(err.find("interrupted: stopped.mp4 was not written"), std::string::npos) << err;
        std::filesystem::remove(out.file("stderr.txt"));
        EXPECT_TRUE(listing(out.path()).empty());
    }
}

// A recording started near the end holds what is left of the show, no more, and its
// progress line counts up to the show's length.
TEST(Record, NearTheEndTheShowIsWhatIsLeft)
{
    const double length = 170.5;        // Demo::length(): the greeting's end and its second of black
    ScratchDir out;
    for (const double from : {170.4, 169.0}) {
        SCOPED_TRACE(from);
        const ProgramRun run = runDemo("--record end.mp4 --mode 320x240 --msaa 0 --start-at " + std::to_string(from), out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        testing_support::VideoInfo info;
        std::string error;
        ASSERT_TRUE(testing_support::probeVideo(out.file("end.mp4"), info, error)) << error;
        EXPECT_NEAR(info.videoSeconds, length - from, 1.5 / 30.0);
        const size_t last = run.err.rfind("recording end.mp4: ");
        ASSERT_NE(last, std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(last, run.err.find(" s,", last) - last), "recording end.mp4: 170.5 of 170.5") << run.err;
    }
}

// The music heard at a moment is the music of that moment: each section of the piece
// (as the module compiler reports it) starts in the recording within a frame of the
// same time of the show, here in a recording that starts part way in.
TEST(Record, TheMusicStartsItsSectionsOnTime)
{
    const auto sections = sectionTimes();
    ASSERT_FALSE(sections.empty()) << "itcompose --report gave no sections";
    const double from = fullRun() ? 0.0 : 17.0, to = fullRun() ? 175.0 : 21.0;
    ScratchDir out;
    const std::string arguments = "--record music.mp4 --mode 320x240 --quiet --start-at " + std::to_string(from) +
                                  (fullRun() ? "" : " --quit-at " + std::to_string(to));
    const ProgramRun run = runDemo(arguments, out.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<float> sound;
    std::string error;
    ASSERT_TRUE(testing_support::readSound(out.file("music.mp4"), sound, error)) << error;
    const std::vector<float> recording = toMono(sound);
    const std::vector<float> piece = playPiece(to + 1.0);
    int checked = 0;
    for (const auto& [name, at] : sections) {
        if (at < from + 0.5 || at + 0.75 > from + static_cast<double>(recording.size()) / 44100.0)
            continue;
        const double offset = offsetInRecording(piece, recording, from, at);
        std::printf("section %-10s at %8.3f s: %+.4f s in the recording\n", name.c_str(), at, offset);
        EXPECT_LT(std::fabs(offset), 1.0 / 30.0) << "section " << name;
        checked++;
    }
    EXPECT_GE(checked, 2);
}

// The pictures in the file are the pictures the show draws: frames of a recording
// against --shot pictures of the same moments from a run at the same step.
TEST(Record, ThePicturesAreTheShowsPictures)
{
    struct Moment {
        double time;        // show seconds of the frame
        double minimum;     // PSNR, dB
    };
    const std::vector<Moment> moments =
        fullRun() ? std::vector<Moment>{{10.0, 30.0}, {65.0, 30.0}, {150.0, 30.0}}
                  : std::vector<Moment>{{113.0, 30.0}, {115.5, 30.0}};
    const double from = fullRun() ? 0.0 : 112.0;
    const std::string mode = fullRun() ? "640x480" : "320x240";
    ScratchDir out;
    std::string video;
    if (fullRun()) {
        video = wholeShow();
        ASSERT_FALSE(video.empty());
    } else {
        const ProgramRun run = runDemo("--record clip.mp4 --quiet --mode " + mode + " --start-at 112 --quit-at 116", out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        video = out.file("clip.mp4");
    }
    // A shot at T saves the first frame whose clock after it reaches T: half a frame
    // after the moment, it is the frame drawn at the moment.
    // The recording is multisampled by default: its frames are those of shots with
    // four samples a pixel, further from those with one.
    for (const int samples : {4, 0}) {
        std::string shots;
        for (const Moment& m : moments)
            shots += " --shot " + std::to_string(m.time + 0.5 / 30.0) + "=" + std::to_string(m.time) + "-" +
                     std::to_string(samples) + ".png";
        const ProgramRun run = runDemo("--windowed --msaa " + std::to_string(samples) + " --mode " + mode + " --frame-step " +
                                           frameStepFor(30) + " --start-at " + std::to_string(from) + " --quit-at " +
                                           std::to_string(moments.back().time + 0.1) + shots,
                                       out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.time);
        RgbaImage multisampled, single, frame;
        ASSERT_TRUE(readPng(out.file(std::to_string(m.time) + "-4.png"), multisampled));
        ASSERT_TRUE(readPng(out.file(std::to_string(m.time) + "-0.png"), single));
        std::string error;
        const int64_t index = std::llround((m.time - from) * 30.0);
        ASSERT_TRUE(testing_support::readPicture(video, index, frame, error)) << error;
        const double db = testing_support::psnr(frame, multisampled);
        std::printf("frame %lld (%.2f s) against the shot: PSNR %.2f dB (one sample a pixel: %.2f dB)\n",
                    static_cast<long long>(index), m.time, db, testing_support::psnr(frame, single));
        EXPECT_GE(db, m.minimum);
        EXPECT_GT(db, testing_support::psnr(frame, single) + 2.0);
    }
}

// The same options give the same pictures, frame for frame (and the same file).
TEST(Record, TheSameOptionsGiveTheSameFrames)
{
    ScratchDir out;
    std::string first;
    const std::string arguments = fullRun() ? "--mode 640x480" : "--quiet --mode 320x240 --start-at 113 --quit-at 115";
    if (fullRun()) {
        first = wholeShow();
        ASSERT_FALSE(first.empty());
    } else {
        const ProgramRun run = runDemo("--record first.mp4 " + arguments, out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        first = out.file("first.mp4");
    }
    const ProgramRun run = runDemo("--record second.mp4 " + arguments, out.path(), "", 3600);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint64_t> a = pictureHashes(first), b = pictureHashes(out.file("second.mp4"));
    EXPECT_GT(a.size(), 30u);
    EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " pictures, not all the same";
    EXPECT_TRUE(readFile(first) == readFile(out.file("second.mp4"))) << "the same pictures, not the same bytes";
}

// A show started part way in (--start-at) agrees with one played from the start: the
// same camera, scene animation, snow, credits, fades, greeting and ornaments' phase,
// and the figures where the play put them.
TEST(Record, StartingLateAgreesWithAPlayFromTheStart)
{
    ScratchDir out;
    if (fullRun()) {
        // The first frame of a recording from 120 s against the whole show's at 120 s.
        const std::string& show = wholeShow();
        ASSERT_FALSE(show.empty());
        const ProgramRun run = runDemo("--record late.mp4 --quiet --mode 640x480 --start-at 120 --quit-at 121", out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        RgbaImage late, whole;
        std::string error;
        ASSERT_TRUE(testing_support::readPicture(out.file("late.mp4"), 0, late, error)) << error;
        ASSERT_TRUE(testing_support::readPicture(show, 3600, whole, error)) << error;
        const double db = testing_support::psnr(late, whole);
        std::printf("--start-at 120, first frame against the whole show's frame 3600: PSNR %.2f dB\n", db);
        EXPECT_GE(db, 30.0);
        return;
    }
    // Shots of one play from the start at 10 frames a second, and of plays started at
    // each moment: the snow falling, the credits rising, the fade and the greeting.
    const double moments[] = {25.0, 118.0, 161.0, 164.0};
    const std::string common = "--windowed --mode 320x240 --frame-step 0.1";
    std::string shots;
    for (double t : moments)
        shots += " --shot " + std::to_string(t + 0.05) + "=from0-" + std::to_string(t) + ".png";
    ProgramRun run = runDemo(common + " --quit-at " + std::to_string(moments[3] + 0.15) + shots, out.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (double t : moments) {
        SCOPED_TRACE(t);
        const std::string late = "late-" + std::to_string(t) + ".png";
        run = runDemo(common + " --start-at " + std::to_string(t) + " --quit-at " + std::to_string(t + 0.05) + " --shot " +
                          std::to_string(t + 0.05) + "=" + late,
                      out.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        RgbaImage a, b;
        ASSERT_TRUE(readPng(out.file("from0-" + std::to_string(t) + ".png"), a));
        ASSERT_TRUE(readPng(out.file(late), b));
        const double db = testing_support::psnr(a, b);
        std::printf("--start-at %.1f against the play from the start: PSNR %.2f dB\n", t, db);
        EXPECT_GE(db, 30.0);
    }
}
