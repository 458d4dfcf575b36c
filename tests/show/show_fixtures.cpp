#include "show_fixtures.h"

#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"

#include <GL/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>

namespace show_test {

std::string fixtureData() { return testing_support::sourcePath("tests/fixtures/show/data"); }
std::string fixture(const std::string& name) { return testing_support::sourcePath("tests/fixtures/show/" + name); }

Screen::Screen(int width, int height)
{
    ok_ = viewport_.create(width, height, 32, false, true);
}

Screen::~Screen()
{
    viewport_.close();
}

void Screen::clear(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

RgbaImage Screen::read() const
{
    return readFramebuffer(viewport_.width(), viewport_.height());
}

DataFolder::DataFolder(const std::string& path)
{
    ok_ = vfs_init(path.c_str(), VFS_PLAIN);
}

DataFolder::~DataFolder()
{
    vfs_shutdown();
}

FixedStep::FixedStep(double seconds)
{
    TimeSource::setFixedStep(seconds);
}

FixedStep::~FixedStep()
{
    TimeSource::setFixedStep(0.0);
}

DataCopy::DataCopy()
{
    std::filesystem::copy(fixtureData(), path(), std::filesystem::copy_options::recursive);
}

void DataCopy::remove(const std::string& name) const
{
    std::filesystem::remove(file(name));
}

WorkingDirectory::WorkingDirectory(const std::string& path)
{
    char here[PATH_MAX];
    if (getcwd(here, sizeof here))
        previous_ = here;
    if (chdir(path.c_str()) != 0)
        previous_.clear();
}

WorkingDirectory::~WorkingDirectory()
{
    if (!previous_.empty() && chdir(previous_.c_str()) != 0)
        previous_.clear();
}

ProgramRun runProgram(const std::string& program, const std::string& arguments, const std::string& directory,
                      int seconds)
{
    testing_support::ScratchDir scratch;
    const std::string errFile = scratch.file("stderr.txt");
    std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL " +
                          std::to_string(seconds) + " " + program + " " + arguments + " </dev/null >/dev/null 2>" +
                          errFile;
    if (!directory.empty())
        command = "cd '" + directory + "' && " + command;
    const int status = std::system(command.c_str());
    ProgramRun r;
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    r.err = testing_support::readFile(errFile);
    return r;
}

Ink inkIn(const RgbaImage& image, int x0, int y0, int x1, int y1, int threshold)
{
    Ink ink;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width);
    y1 = std::min(y1, image.height);
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = image.at(x, y);
            const int value = std::max({p[0], p[1], p[2]});
            if (value <= threshold)
                continue;
            ink.count++;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.brightest = std::max(ink.brightest, value);
        }
    }
    return ink;
}

Ink inkIn(const RgbaImage& image, int threshold)
{
    return inkIn(image, 0, 0, image.width, image.height, threshold);
}

}  // namespace show_test
