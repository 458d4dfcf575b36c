#include "demo/camera_script.h"

CameraScript::CameraScript() {}
CameraScript::~CameraScript() { stopThread(); }
void CameraScript::setScene(Scene* scene) { scene_ = scene; }
bool CameraScript::load(const char* path) { return false; }
bool CameraScript::loadText(const char* text) { return false; }
void CameraScript::startThread() {}
void CameraScript::stopThread() {}
void CameraScript::requestStop() {}
bool CameraScript::isFinished() const { return false; }
bool CameraScript::waitDone(int milliseconds) { return false; }
void CameraScript::setLockstep(bool on) {}
void CameraScript::settle() {}
bool CameraScript::stopRequested() { return false; }
ScriptValue CameraScript::evaluate(ScriptNode& node) { return ScriptValue(); }
