#include "demo/script_node.h"

ScriptNode::ScriptNode(CameraScript* owner, Scene* scene, Kind kind) : owner_(owner), scene_(scene), kind_(kind) {}

ScriptNode::~ScriptNode()
{
    while (CListObject* o = children_.head()) {
        children_.remove(o);
        delete static_cast<ScriptNode*>(o);
    }
}

std::unique_ptr<ScriptNode> ScriptNode::fromText(CameraScript* owner, Scene* scene, Kind kind, const char* begin,
                                                 const char* end)
{
    return std::make_unique<ScriptNode>(owner, scene, kDropped);
}

int ScriptNode::functionIndex(const char* name) { return kNoFunction; }
const char* ScriptNode::functionName(int function) { return ""; }

void ScriptNode::append(std::unique_ptr<ScriptNode> child)
{
    if (!child || child->kind_ == kDropped)
        return;
    child->parent_ = this;
    children_.insert(child.release());
}

ScriptNode* ScriptNode::nextSibling() const { return static_cast<ScriptNode*>(next[0]); }

bool parseScript(ScriptNode& root, const char* text) { return true; }
