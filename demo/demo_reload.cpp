// The Demo's data read again while it is explored: a data file changed on disk (the
// watched --data folder) or the console's reload. What loads replaces what it fed;
// what does not keeps the last good content playing and says why, with the file and
// the line, until it loads. Then the show is sought back to where it was.
#include "demo/demo.h"

#include "engine/platform/console.h"
#include "engine/platform/file_watcher.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_cache.h"

#include <chrono>
#include <cstdio>

namespace {

// The files of each feed, as the console and the notices name them.
const char* const kFeedNames[Demo::kFeedCount] = {
    "the scene", "yvo.script", "snowman.script", "snowwoman.script", "snow.cfg", "the credits", "the music",
};

// Seconds on a clock that never runs backwards, with an arbitrary zero: only differences between
// two readings mean anything.
double wallSeconds()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the ending. Case counts.
bool endsWith(const std::string& text, const char* end)
{
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Maps a changed file to what must be read again. "gfx/x.jpeg" becomes "gfx\x.jpeg", is folded,
// matches no entry of the table and ends as a scene image. Any image counts, whether or not the
// scene uses it.
Demo::Feed Demo::feedOf(const std::string& name)
{
    std::string path = name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // Both sides of each comparison are folded, so the case of the name on disk does not matter.
    // The upper-case image endings below also rely on this folding.
    const std::string folded = vfs_foldName(path);
    const struct {
        const char* file;
        Feed feed;
    } files[] = {
        {kSceneFile, kSceneFeed},           {kCameraScriptFile, kCameraFeed},   {kSnowmanScript, kSnowmanFeed},
        {kSnowwomanScript, kSnowwomanFeed}, {Snowfall::kSettingsFile, kSnowFeed}, {CreditsScroller::kTextFile, kCreditsFeed},
        {CreditsScroller::kSettingsFile, kCreditsFeed}, {kMusicFile, kMusicFeed},
    };
    for (const auto& file : files)
        if (folded == vfs_foldName(file.file))
            return file.feed;
    // The scene's textures and lightmaps.
    for (const char* image : {".JPG", ".JPEG", ".PNG", ".BMP", ".TGA"})
        if (endsWith(folded, image))
            return kSceneFeed;
    return kFeedCount;
}

bool Demo::watchFolder(const std::string& folder)
{
    // A second call replaces the earlier watcher. On failure the pointer is reset, which is what
    // turns pollWatcher into a no-op.
    watcher_ = std::make_unique<FileWatcher>();
    std::string error;
    if (!watcher_->watch(folder, error)) {
        std::fprintf(stderr, "kelvane: the data is not read again when it changes: %s\n", error.c_str());
        watcher_.reset();
        return false;
    }
    std::fprintf(stderr, "kelvane: watching %s for changes (%s)\n", folder.c_str(), watcher_->methodName());
    return true;
}

void Demo::pollWatcher()
{
    if (!watcher_)
        return;
    changed_.clear();
    if (!watcher_->poll(changed_))
        return;
    // One flag per feed merges the changes of a poll: a scene file and ten textures saved together
    // cause one reading of the scene. kFeedCount must be filtered out below, as it would index
    // past the end.
    bool wanted[kFeedCount] = {};
    for (const std::string& name : changed_) {
        const Feed feed = feedOf(name);
        if (feed != kFeedCount)
            wanted[feed] = true;
    }
    std::vector<Feed> feeds;
    for (int f = 0; f < kFeedCount; f++)
        if (wanted[f])
            feeds.push_back(static_cast<Feed>(f));
    if (!feeds.empty())
        reload(feeds);
}

bool Demo::reloadAll()
{
    std::vector<Feed> feeds;
    for (int f = 0; f < kFeedCount; f++)
        feeds.push_back(static_cast<Feed>(f));
    return reload(feeds);
}

// Walks the feeds in enum order whatever the order of the request, so a feed listed twice is read
// once. One failure does not stop the others: if the scene loads and the credits do not, the show
// is still sought back and the result is false.
bool Demo::reload(const std::vector<Feed>& feeds)
{
    // Taken before anything is replaced, and it prefers a pending seek to the clock, so a jump
    // asked for just before the reload is not lost.
    const float at = seekTarget();
    bool all = true, any = false;
    std::string done;
    // The scene first: the scripts and the effects are bound to it.
    for (int f = 0; f < kFeedCount; f++) {
        const Feed feed = static_cast<Feed>(f);
        bool asked = false;
        for (const Feed wanted : feeds)
            asked = asked || wanted == feed;
        if (!asked)
            continue;
        LoadReport report;
        if (reloadFeed(feed, report)) {
            problems_[feed].clear();
            done += done.empty() ? kFeedNames[feed] : std::string(", ") + kFeedNames[feed];
            any = true;
            continue;
        }
        all = false;
        // Kept until this feed next loads, when the branch above clears it.
        problems_[feed] = report.text();
        std::fprintf(stderr, "kelvane: %s (what was read before plays on)\n", problems_[feed].c_str());
        if (viewport)
            viewport->console().printf("No se vuelve a leer: %.90s", problems_[feed].c_str());
    }
    // With nothing replaced there is no reason to seek, and the show goes on undisturbed.
    if (any) {
        updateMarks();
        seekTo(at);
        std::fprintf(stderr, "kelvane: read again: %s\n", done.c_str());
        if (viewport)
            viewport->console().printf("Le\xed" "do de nuevo: %.100s", done.c_str());
        overlay_.setNotice("Read again: " + done, wallSeconds());
    }
    return all;
}

bool Demo::reloadFeed(Feed feed, LoadReport& report)
{
    switch (feed) {
    case kSceneFeed:
        return reloadScene(report);
    case kCameraFeed:
        return reloadCameraScript(report);
    case kSnowmanFeed:
        return snowman.reloadScript(kSnowmanScript, report);
    case kSnowwomanFeed:
        return snowwoman.reloadScript(kSnowwomanScript, report);
    // The time is read into a local first, so a file that fails leaves every snowfall with its old
    // start.
    case kSnowFeed: {
        float start = 0.0f;
        if (!Snowfall::readStartTime(start, report))
            return false;
        for (Snowfall& snowfall : snowfalls)
            snowfall.setStartTime(start);
        return true;
    }
    case kCreditsFeed:
        return scroller.reload(report);
    case kMusicFeed:
        return reloadMusic(report);
    default:
        return false;
    }
}

// A new scene is read beside the one playing; only when it loads does it take the
// old one's place, and everything bound to the old one binds to it.
bool Demo::reloadScene(LoadReport& report)
{
    auto fresh = std::make_unique<Scene>();
    TextureCache::global().forget();        // its bitmaps read from their files again
    if (!fresh->load(kSceneFile)) {
        report.set("", 0, fresh->lastError());
        return false;
    }
    // What must survive the change is copied out first: the script's text, because loadText below
    // refills the same object, and the flags, because the old scene is destroyed.
    const std::string script = cameraScript.text();
    const float snowStart = snowfalls[0].startTime();
    const int flags = scene->flags();
    // The script's thread must be stopped before its scene goes. The ornaments and the snow also
    // let go here, while the old scene still exists.
    cameraScript.stopThread();
    treeOrnaments.release();
    for (Snowfall& snowfall : snowfalls)
        snowfall.unload();
    scene = std::move(fresh);               // the old scene goes, with its display lists
    scene->setViewport(viewport);
    // Just these two bits carry over, so lighting and lightmaps stay as they were switched; other
    // flags are those of the new scene.
    for (const int bit : {Mesh::kDynamicLighting, Mesh::kLightmapping})
        scene->setFlags(bit, (flags & bit) != 0);

    cameraScript.setScene(scene.get());
    cameraScript.loadText(script.c_str(), kCameraScriptFile);
    SceneNode* door = scene->findMesh(kDoorMesh);
    // The figures are bound again to meshes of the new scene, since their old ones went with the
    // old scene. Both share the one door.
    snowman.rebind(scene.get(), kSnowmanBody, kSnowmanParts, door);
    snowwoman.rebind(scene.get(), kSnowwomanBody, kSnowwomanParts, door);
    setUpSnow();
    // Has to follow setUpSnow, which builds the snow anew in this scene; the start time saved
    // above is then put back without reading "snow.cfg".
    for (Snowfall& snowfall : snowfalls)
        snowfall.setStartTime(snowStart);
    treeOrnaments.setup(scene.get());
    // A cut naming a camera the new scene lacks is only a warning: the old scene is already gone,
    // so the reload still counts as done. If the camera script was asked for too, its turn comes
    // next and it is checked against this scene.
    LoadReport cameras;
    if (!checkCameraScript(cameraScript, cameras))
        std::fprintf(stderr, "kelvane: %s\n", cameras.text().c_str());
    return true;
}

// Expects an empty report, because the result is whether it is still empty at the end; an earlier
// entry would read as a missing camera.
bool Demo::checkCameraScript(const CameraScript& script, LoadReport& report) const
{
    for (const CameraScript::Cut& cut : script.cuts())
        if (!scene->findCamera(cut.camera.c_str()))
            report.set(kCameraScriptFile, cut.line, "the scene has no camera '" + cut.camera + "'");
    return report.empty();
}

bool Demo::reloadCameraScript(LoadReport& report)
{
    std::string text;
    if (!CameraScript::readText(kCameraScriptFile, text, report))
        return false;
    // The text is tried on a separate script first, so a bad one never reaches the script that is
    // playing. A loadText that succeeds but leaves something in its report is refused as well.
    CameraScript probe;
    probe.setScene(scene.get());
    if (!probe.loadText(text.c_str(), kCameraScriptFile) || !probe.report().empty()) {
        report = probe.report();
        return false;
    }
    if (!checkCameraScript(probe, report))
        return false;
    // Reached only once the same text has parsed without a report and every camera it cuts to was
    // found in the scene.
    cameraScript.loadText(text.c_str(), kCameraScriptFile);
    return true;
}

bool Demo::reloadMusic(LoadReport& report)
{
    // Loading into a separate object first means a file that is missing or broken is refused
    // before the playing music is stopped.
    Music probe;
    if (!probe.load(kMusicFile)) {
        report.set(kMusicFile, 0, probe.error());
        return false;
    }
    music.stop();
    if (!music.load(kMusicFile)) {
        report.set(kMusicFile, 0, music.error());
        return false;
    }
    return true;
}
