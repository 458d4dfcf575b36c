// CameraScript: cuts between the scene's cameras at moments of the scene's clock.
//
// A small script text ("yvo.script") is parsed once into a tree of ScriptNodes and
// run on a thread of its own, which waits (polling every 10 ms) for the scene clock
// to reach each time stamp and then makes the named camera current:
//
//     setCamera("Camera01");
//     wait(17.8);                 absolute scene time, seconds
//     setCamera("Camera02");
//     waitStart();                until the scene's animation starts again
//
//     CameraScript script;
//     script.setScene(&scene);
//     script.load("yvo.script");
//     scene.play(); script.startThread();
//     every frame, first thing: script.settle();   (does nothing in ordinary runs)
//     at the end: script.stopThread();
//
// The destructor stops and joins the thread too, but the thread reads the scene:
// an owner that destroys the scene first (a member declared after the script) calls
// stopThread() before that, in its stop or its destructor.
//
// Functions: wait(seconds), setCamera("name"), repeat(n) (runs the following
// statement n more times, 0: until stopped), waitStart().
//
// Threads: the script thread only reads the scene's clock and play count and
// switches the current camera through Scene::findCamera / Scene::setActiveCamera,
// which are safe from another thread; the render thread applies the camera. Every
// node evaluation first looks at the stop event for up to 10 ms: that is the
// thread's pacing, and why a stop ends the thread within about 10 ms.
//
// Lockstep: with a fixed-step time source (deterministic runs) the thread's wall-time
// pacing would land a cut on a different frame from run to run. Then settle(),
// called by the render thread at the start of every frame, waits until the script
// is blocked on a wait whose time has not come for the scene clock of that moment
// (or has finished): a cut lands on the first frame that begins after the scene
// clock has reached its time stamp, in every run.
#pragma once

#include "demo/load_report.h"
#include "demo/script_node.h"
#include "demo/script_value.h"
#include "engine/platform/manual_reset_event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Scene;

class CameraScript {
public:
    static constexpr int kStopPollMilliseconds = 10;     // pacing of every evaluation step
    static constexpr long kMaxScriptBytes = 1 << 20;     // larger files are refused
    static constexpr int kSettleLimitMilliseconds = 2000;   // lockstep gives up after this

    CameraScript();
    virtual ~CameraScript();                // stops and joins a running thread first
    CameraScript(const CameraScript&) = delete;
    CameraScript& operator=(const CameraScript&) = delete;

    void setScene(Scene* scene);            // not owned; copied into nodes created afterwards
    Scene* scene() const { return scene_; }

    // Reads and parses the file through the vfs_ API and creates the events. False
    // when the file cannot be opened or read, is larger than kMaxScriptBytes or nests
    // too deep; startThread() then does nothing. A running thread is stopped first.
    // report() says why it failed, or what in a loaded script will not run as
    // written (file and line); a UTF-8 byte-order mark before the text is skipped.
    bool load(const char* path);
    // The same from a text in memory (tests, tools); name is the file reports name.
    bool loadText(const char* text, const char* name = "script");
    bool isLoaded() const { return loaded_; }
    const ScriptNode* root() const { return root_.get(); }
    const LoadReport& report() const { return report_; }
    const std::string& text() const { return text_; }      // of the last load that parsed
    // A script file's whole text through the vfs_ API; false, with why, when it cannot
    // be read or is larger than kMaxScriptBytes.
    static bool readText(const char* path, std::string& text, LoadReport& report);

    // The cuts the script makes, read from the tree without running it: each
    // setCamera with the time of the latest wait before it (scene seconds, 0 before
    // any), in script order, up to the first waitStart.
    struct Cut {
        float time = 0.0f;
        std::string camera;
        int line = 0;
    };
    std::vector<Cut> cuts() const;

    // Starts the thread (when loaded): stop and done events reset, the root
    // evaluated, done signalled. A thread still running is stopped and joined first.
    void startThread();
    // Signals stop and joins the thread (returns at once when none runs).
    void stopThread();
    void requestStop();                     // signals stop only
    bool isRunning() const { return thread_.joinable(); }
    bool isFinished() const;                // the done event is set
    bool waitDone(int milliseconds);        // waits for the done event; true when set

    // Lockstep. By default it follows the time source when the thread starts (on
    // with a fixed step); setLockstep forces it either way.
    void setLockstep(bool on);
    bool isLockstep() const { return lockstep_.load(); }
    // Render thread, once per frame before the camera is applied and the scene
    // drawn. Returns at once unless lockstep is on and the thread runs. When the
    // script does not settle within kSettleLimitMilliseconds (a loop without a wait),
    // lockstep is given up for the rest of the run and lockstepAbandoned() says so.
    void settle();
    bool lockstepAbandoned() const { return abandoned_.load(); }
    // Render thread, after the scene's clock jumped ahead (a show started part way
    // in): waits, as settle() does, until the script has taken every step due at the
    // scene's clock, lockstep or not, so that the next frame shows the camera a play
    // from the start would show there. Those steps go without the 10 ms pacing.
    void seek();

    // Called on the script thread as each function runs, with its call node and
    // its arguments (tools print them, tests count them); set before startThread.
    using Trace = std::function<void(const ScriptNode& call, const ObjectList& arguments)>;
    void setTrace(Trace trace) { trace_ = std::move(trace); }

    // The evaluation (script thread; tests may call them directly).
    bool stopRequested();                   // waits up to 10 ms for the stop event
    ScriptValue evaluate(ScriptNode& node);

private:
    enum LockstepMode { kFollowTimeSource, kForcedOn, kForcedOff };

    void threadBody();
    ScriptValue call(ScriptNode& node, ObjectList& arguments);
    void functionWait(Scene& scene, float until);
    ScriptValue functionRepeat(ScriptNode& node, float n);
    void functionWaitStart(Scene& scene);
    // Inside a wait: the frame generation the next condition test belongs to.
    uint64_t frameGeneration();
    // Inside a wait whose condition held false for generation g: lockstep reports
    // settled and sleeps until the next frame; otherwise the 10 ms stop test. True
    // when the wait has to end (stop).
    bool pauseInWait(uint64_t generation);
    void markFinished();

    Scene* scene_ = nullptr;                        // not owned
    std::unique_ptr<ManualResetEvent> stopEvent_;
    std::unique_ptr<ManualResetEvent> doneEvent_;
    bool loaded_ = false;
    std::unique_ptr<ScriptNode> root_;
    std::thread thread_;
    LoadReport report_;
    std::string text_;

    LockstepMode lockstepMode_ = kFollowTimeSource;
    std::atomic<bool> lockstep_{false};
    std::atomic<bool> abandoned_{false};
    std::atomic<bool> hurrying_{false};             // seek(): evaluation without its 10 ms pacing
    std::mutex frameMutex_;                         // guards the three below
    std::condition_variable frameChanged_;
    uint64_t frameGeneration_ = 0;                  // settle() calls so far
    uint64_t settledGeneration_ = UINT64_MAX;       // the generation the thread settled in
    bool threadFinished_ = false;
    Trace trace_;
};
