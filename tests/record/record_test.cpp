// The demo recording itself (--record) and starting anywhere (--start-at), run end to
// end as people run them, headless; the files read back as a player reads them.
//
// The spans here are short enough for every CI run. KELVANE_RECORD_FULL=1 in the
// environment records the whole show instead and checks it as a release is checked
// (scripts/record-check.sh runs that and prints what it measured).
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

// The frame of a recording at `fps` that a --shot at time T saves in a run at the same
// fixed step: the first frame whose clock, after it (summed as the demo sums it, in
// floats), has reached T.
int64_t frameOfShot(double shotTime, int fps)
{
    const float step = static_cast<float>(1.0 / fps);
    float clock = 0.0f;
    for (int64_t k = 0;; k++) {
        clock += step;
        if (clock >= static_cast<float>(shotTime))
            return k;
    }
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

    // Interrupted once the temporary file exists and holds something.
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
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = readFile(out.file("stderr.txt"));
    EXPECT_NE(err.find("interrupted: stopped.mp4 was not written"), std::string::npos) << err;
    std::filesystem::remove(out.file("stderr.txt"));
    EXPECT_TRUE(listing(out.path()).empty());
}
