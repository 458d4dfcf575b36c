#include "demo/camera_script.h"

#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

CameraScript::CameraScript() = default;

CameraScript::~CameraScript()
{
    stopThread();
}

void CameraScript::setScene(Scene* scene)
{
    scene_ = scene;
}

// [SECTION] Loading

bool CameraScript::readText(const char* path, std::string& text, LoadReport& report)
{
    text.clear();
    VFILE* file = vfs_fopen(path, "r");
    if (!file) {
        report.set(path, 0, std::string("cannot be read (") + vfs_lastErrorText() + ")");
        return false;
    }
    long size = -1;
    if (vfs_fseek(file, 0, SEEK_END) == 0)
        size = vfs_ftell(file);
    if (size < 0 || size > kMaxScriptBytes || vfs_fseek(file, 0, SEEK_SET) != 0) {
        vfs_fclose(file);
        report.set(path, 0, size > kMaxScriptBytes ? "larger than " + std::to_string(kMaxScriptBytes) + " bytes"
                                                   : std::string("cannot be read (no size)"));
        return false;
    }
    text.resize(static_cast<size_t>(size));
    const size_t read = size > 0 ? vfs_fread(&text[0], 1, static_cast<size_t>(size), file) : 0;
    vfs_fclose(file);
    // Reads are byte for byte ("r" is "rb" here): fewer bytes than the size is a
    // damaged file, not a shorter script.
    if (read < text.size()) {
        report.set(path, 0, "is damaged: " + std::to_string(read) + " of " + std::to_string(size) +
                                " bytes could be read");
        text.clear();
        return false;
    }
    text.resize(read);
    return true;
}

bool CameraScript::load(const char* path)
{
    stopThread();
    loaded_ = false;
    report_.clear();
    std::string text;
    if (!readText(path, text, report_))
        return false;
    return loadText(text.c_str(), path);
}

bool CameraScript::loadText(const char* text, const char* name)
{
    stopThread();
    loaded_ = false;
    report_.clear();
    text += byteOrderMarkLength(text, std::strlen(text));
    root_ = std::make_unique<ScriptNode>(this, scene_, ScriptNode::kBlock);
    if (!parseScript(*root_, text, &report_, name)) {
        root_.reset();
        return false;
    }
    text_ = text;
    // Fresh events, neither signalled.
    stopEvent_ = std::make_unique<ManualResetEvent>();
    doneEvent_ = std::make_unique<ManualResetEvent>();
    loaded_ = true;
    return true;
}

namespace {

void collectCuts(const ScriptNode& block, float& time, bool& ended, std::vector<CameraScript::Cut>& cuts)
{
    for (int i = 0; i < block.childCount() && !ended; i++) {
        const ScriptNode& node = *block.child(i);
        if (node.kind() == ScriptNode::kBlock) {
            collectCuts(node, time, ended, cuts);
            continue;
        }
        if (node.kind() != ScriptNode::kCall)
            continue;
        const ScriptNode* first = node.childCount() > 0 ? node.child(0) : nullptr;
        const ScriptValue* value = first && first->kind() == ScriptNode::kValue ? &first->value() : nullptr;
        switch (node.function()) {
        case ScriptNode::kWait:
            if (value && value->isNumber() && value->asNumber() > time)
                time = value->asNumber();
            break;
        case ScriptNode::kSetCamera:
            if (value && value->isText())
                cuts.push_back({time, value->asText(), node.line()});
            break;
        case ScriptNode::kWaitStart:
            ended = true;
            break;
        default:
            break;
        }
    }
}

}  // namespace

std::vector<CameraScript::Cut> CameraScript::cuts() const
{
    std::vector<Cut> found;
    if (!root_)
        return found;
    float time = 0.0f;
    bool ended = false;
    collectCuts(*root_, time, ended, found);
    return found;
}

// [SECTION] The thread

void CameraScript::startThread()
{
    if (!loaded_)
        return;
    stopThread();
    stopEvent_->reset();
    doneEvent_->reset();
    lockstep_.store(lockstepMode_ == kFollowTimeSource ? TimeSource::isFixed() : lockstepMode_ == kForcedOn);
    abandoned_.store(false);
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        frameGeneration_ = 0;
        settledGeneration_ = UINT64_MAX;
        threadFinished_ = false;
    }
    try {
        thread_ = std::thread(&CameraScript::threadBody, this);
    } catch (const std::system_error&) {
        markFinished();         // no thread: the scene keeps its camera
    }
}

void CameraScript::threadBody()
{
    evaluate(*root_);
    doneEvent_->set();
    markFinished();
}

void CameraScript::markFinished()
{
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        threadFinished_ = true;
    }
    frameChanged_.notify_all();
}

void CameraScript::stopThread()
{
    if (!thread_.joinable())
        return;
    requestStop();
    thread_.join();
}

void CameraScript::requestStop()
{
    if (stopEvent_)
        stopEvent_->set();
    // A wait sleeping until the next frame (lockstep) wakes up too.
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameChanged_.notify_all();
}

bool CameraScript::isFinished() const
{
    return doneEvent_ && doneEvent_->isSet();
}

bool CameraScript::waitDone(int milliseconds)
{
    return doneEvent_ && doneEvent_->wait(milliseconds);
}

// [SECTION] Lockstep

void CameraScript::setLockstep(bool on)
{
    lockstepMode_ = on ? kForcedOn : kForcedOff;
    if (!thread_.joinable())
        return;
    lockstep_.store(on);
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameChanged_.notify_all();
}

void CameraScript::settle()
{
    if (!lockstep_.load() || !thread_.joinable())
        return;
    std::unique_lock<std::mutex> lock(frameMutex_);
    const uint64_t generation = ++frameGeneration_;
    frameChanged_.notify_all();
    const bool settled = frameChanged_.wait_for(lock, std::chrono::milliseconds(kSettleLimitMilliseconds), [&] {
        return threadFinished_ || settledGeneration_ == generation;
    });
    if (!settled) {
        // The script runs on without ever waiting (a loop without a wait): frames
        // go on without it rather than hang.
        abandoned_.store(true);
        lockstep_.store(false);
        frameChanged_.notify_all();
    }
}

void CameraScript::seek()
{
    if (!thread_.joinable())
        return;
    // The steps due at the new clock are taken at once, not 10 ms a node apart: the
    // cuts land on the same frames either way (they follow the scene's clock).
    hurrying_.store(true);
    const bool lockstep = lockstep_.load();
    if (!lockstep) {
        // The thread pauses in its waits only in lockstep: on for this one settle.
        std::lock_guard<std::mutex> lock(frameMutex_);
        lockstep_.store(true);
        frameChanged_.notify_all();
    }
    settle();
    hurrying_.store(false);
    if (!lockstep) {
        std::lock_guard<std::mutex> lock(frameMutex_);
        lockstep_.store(false);
        frameChanged_.notify_all();
    }
}

uint64_t CameraScript::frameGeneration()
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    return frameGeneration_;
}

bool CameraScript::pauseInWait(uint64_t generation)
{
    if (!lockstep_.load())
        return stopRequested();
    std::unique_lock<std::mutex> lock(frameMutex_);
    settledGeneration_ = generation;
    frameChanged_.notify_all();
    const auto stopped = [this] { return stopEvent_ && stopEvent_->isSet(); };
    frameChanged_.wait(lock, [&] { return frameGeneration_ != generation || stopped() || !lockstep_.load(); });
    return stopped();
}

// [SECTION] Evaluation

bool CameraScript::stopRequested()
{
    if (hurrying_.load())
        return stopEvent_ && stopEvent_->isSet();
    return stopEvent_ && stopEvent_->wait(kStopPollMilliseconds);
}

ScriptValue CameraScript::evaluate(ScriptNode& node)
{
    if (stopRequested())
        return ScriptValue();
    switch (node.kind()) {
    case ScriptNode::kCall: {
        ObjectList arguments;
        for (int i = 0; i < node.childCount(); i++)
            arguments.insert(new ScriptValue(evaluate(*node.child(i))));
        ScriptValue result = call(node, arguments);
        while (CListObject* o = arguments.head()) {
            arguments.remove(o);
            delete static_cast<ScriptValue*>(o);
        }
        return result;
    }
    case ScriptNode::kBlock:
        for (int i = 0; i < node.childCount(); i++)
            evaluate(*node.child(i));
        return ScriptValue();
    case ScriptNode::kValue:
        return node.value();
    default:
        return ScriptValue();
    }
}

ScriptValue CameraScript::call(ScriptNode& node, ObjectList& arguments)
{
    if (trace_)
        trace_(node, arguments);
    const ScriptValue* first = static_cast<const ScriptValue*>(arguments.head());
    Scene* scene = node.scene();
    switch (node.function()) {
    case ScriptNode::kWait:
        if (first && first->isNumber() && scene)
            functionWait(*scene, first->asNumber());
        break;
    case ScriptNode::kSetCamera:
        if (first && first->isText() && scene) {
            if (Camera* camera = scene->findCamera(first->asText()))
                scene->setActiveCamera(camera);
        }
        break;
    case ScriptNode::kRepeat:
        if (first && first->isNumber())
            return functionRepeat(node, first->asNumber());
        break;
    case ScriptNode::kWaitStart:
        if (scene)
            functionWaitStart(*scene);
        break;
    default:
        break;
    }
    return ScriptValue();
}

void CameraScript::functionWait(Scene& scene, float until)
{
    for (;;) {
        const uint64_t generation = frameGeneration();
        if (!(scene.clock() < until))
            return;
        if (pauseInWait(generation))
            return;
    }
}

void CameraScript::functionWaitStart(Scene& scene)
{
    const int count = scene.playCount();
    for (;;) {
        const uint64_t generation = frameGeneration();
        if (scene.playCount() != count)
            return;
        if (pauseInWait(generation))
            return;
    }
}

ScriptValue CameraScript::functionRepeat(ScriptNode& node, float n)
{
    ScriptNode* following = node.nextSibling();
    if (!following)
        return ScriptValue();
    // Truncated toward zero; NaN repeats nothing and the count saturates.
    long long k = -1;
    if (n >= static_cast<float>(INT_MAX))
        k = INT_MAX;
    else if (n > static_cast<float>(INT_MIN))
        k = static_cast<long long>(std::trunc(n));
    ScriptValue result;
    if (k > 1) {
        for (long long i = 0; i < k; i++) {
            if (stopRequested())
                break;
            result = evaluate(*following);
        }
    } else if (k == 0) {
        while (!stopRequested())
            evaluate(*following);
    }
    return result;
}
