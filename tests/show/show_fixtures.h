// Helpers of the show's tests: a real viewport (the effects measure against
// Viewport::current()), the archive API over a data folder, a fixed time step, copies
// of the fixture data folder that a test may break, and ink measurements on pictures.
#pragma once

#include "engine/platform/png_image.h"
#include "engine/platform/viewport.h"
#include "support/test_support.h"

#include <string>

namespace show_test {

// The fixture data folder (tests/fixtures/show/data) and files below tests/fixtures/show.
std::string fixtureData();
std::string fixture(const std::string& name);

// A windowed viewport with its GL context, current while the object lives.
class Screen {
public:
    explicit Screen(int width = 640, int height = 480);
    ~Screen();
    bool ok() const { return ok_; }
    Viewport& viewport() { return viewport_; }
    void clear(float r, float g, float b);       // colour and depth
    RgbaImage read() const;                      // the frame drawn so far

private:
    Viewport viewport_{"show test"};
    bool ok_ = false;
};

// The archive API in plain mode over a folder, for the object's lifetime.
class DataFolder {
public:
    explicit DataFolder(const std::string& path);
    ~DataFolder();
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Every Timer lap measures exactly this step while the object lives.
class FixedStep {
public:
    explicit FixedStep(double seconds);
    ~FixedStep();
};

// A scratch copy of the fixture data folder whose files a test may change.
class DataCopy : public testing_support::ScratchDir {
public:
    DataCopy();
    void remove(const std::string& name) const;
    void replace(const std::string& name, const std::string& bytes) const { write(name, bytes); }
};

// Runs with a different working directory while the object lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path);
    ~WorkingDirectory();

private:
    std::string previous_;
};

// A program of the build run headless with a time limit, in a working directory
// (empty: the test's own); stderr is captured.
struct ProgramRun {
    int exitCode = -1000;       // the process's exit status, 0..255
    std::string err;
};
ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory = "",
                      int seconds = 120);

// Pixels whose brightest channel exceeds threshold inside [x0, x1) × [y0, y1).
struct Ink {
    int count = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;    // bounding box, inclusive
    int brightest = 0;                                              // largest channel value
    double centreX() const { return (left + right) * 0.5; }
};
Ink inkIn(const RgbaImage& image, int x0, int y0, int x1, int y1, int threshold = 8);
Ink inkIn(const RgbaImage& image, int threshold = 8);

}  // namespace show_test
