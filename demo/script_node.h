// ScriptNode: one node of a parsed camera script.
//
// A block holds statements, a call holds its arguments, a value holds a literal:
//
//     setCamera("Camera01");      call setCamera ( value "Camera01" )
//     { wait(2); wait(3); }       block ( call wait ( value 2 ), call wait ( value 3 ) )
//
// Children are owned and kept in source order (link slot 0); a node's following
// statement is the next node of its parent's children. The owner gives the
// evaluation its stop test, the scene is what the functions act on (neither owned).
#pragma once

#include "demo/load_report.h"
#include "demo/script_value.h"
#include "engine/core/object_list.h"

#include <cstddef>
#include <memory>

class CameraScript;
class Scene;

class ScriptNode : public CListObject {
public:
    enum Kind {
        kDropped = 0,           // never kept in a tree
        kOperator = 1,          // '=' or '+' statement: does nothing
        kCall = 2,
        kBlock = 3,
        kValue = 4,
        kWord = 5,              // unrecognised word (not a number, no quotes)
    };
    // The function table, in this order.
    enum Function { kNoFunction = -1, kWait = 0, kSetCamera = 1, kRepeat = 2, kWaitStart = 3 };
    static constexpr int kFunctionCount = 4;
    static constexpr int kMaxFunctionName = 15;

    ScriptNode(CameraScript* owner, Scene* scene, Kind kind);
    ~ScriptNode() override;                 // destroys the children
    ScriptNode(const ScriptNode&) = delete;
    ScriptNode& operator=(const ScriptNode&) = delete;

    // Node from source text [begin, end), trimmed of spaces, tabs, CR and LF at
    // both ends. A call takes the text as its function name (kDropped when not in
    // the table); a value reads a quoted text (up to the next quote or the end),
    // else a number ("%f"), else it is a word (kWord), or kDropped when empty.
    static std::unique_ptr<ScriptNode> fromText(CameraScript* owner, Scene* scene, Kind kind, const char* begin,
                                                const char* end);
    static int functionIndex(const char* name);         // kNoFunction when unknown
    static const char* functionName(int function);      // "" outside the table

    // Takes the node into the children; a dropped node is destroyed instead.
    void append(std::unique_ptr<ScriptNode> child);

    Kind kind() const { return kind_; }
    int function() const { return function_; }
    const ScriptValue& value() const { return value_; }
    CameraScript* owner() const { return owner_; }
    Scene* scene() const { return scene_; }
    const ObjectList& children() const { return children_; }
    int childCount() const { return children_.count(); }
    ScriptNode* child(int index) const { return static_cast<ScriptNode*>(children_.at(index)); }
    ScriptNode* parent() const { return parent_; }
    ScriptNode* nextSibling() const;        // the following statement or argument; null at the end
    int line() const { return line_; }      // 1-based line of the source the node was read from
    void setLine(int line) { line_ = line; }

private:
    CameraScript* owner_;
    Scene* scene_;
    ScriptValue value_;
    ObjectList children_;           // owned
    Kind kind_;
    int function_ = kNoFunction;
    ScriptNode* parent_ = nullptr;
    int line_ = 0;
};

// The script parser. Statements end with ';' (a last one without it is ignored),
// arguments are separated by ',' and end at ')', blocks are { ... } and need no ';'
// after the '}'. Parentheses do not nest inside arguments and ';' cannot stand in a
// text. Answers false (the tree then holds what was read) when blocks or calls nest
// deeper than kMaxScriptDepth. When given, report receives the first thing in the
// text that will not run as written (a function not in the table, a word that is
// neither a number nor a quoted text, an operator, a statement without its ';'),
// naming the file as name; the tree is the same either way.
constexpr int kMaxScriptDepth = 64;
bool parseScript(ScriptNode& root, const char* text, LoadReport* report = nullptr, const char* name = "script");
