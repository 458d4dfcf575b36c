/*
 * Turns script text into an owned tree of nodes by recursive descent. parseScript() starts one
 * Parser at the root; parse() fills one node with children and calls itself for a block or for a
 * call's arguments, returning the position where its caller resumes. Names and literals are
 * classified by fromText(), and append() then keeps the node or destroys it. The shared tooDeep
 * flag unwinds every level once nesting passes the limit.
 */
#include "demo/script_node.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The index found here becomes the node's function number, so the names must stay in the order of
// the Function enum.
const char* const kFunctionNames[ScriptNode::kFunctionCount] = {"wait", "setCamera", "repeat", "waitStart"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ScriptNode::ScriptNode(CameraScript* owner, Scene* scene, Kind kind) : owner_(owner), scene_(scene), kind_(kind) {}

ScriptNode::~ScriptNode()
{
    // Each child is unlinked before it is deleted, so the list never holds a dead node; deleting
    // it destroys its own children the same way.
    while (CListObject* o = children_.head()) {
        children_.remove(o);
        delete static_cast<ScriptNode*>(o);
    }
}

int ScriptNode::functionIndex(const char* name)
{
    if (std::strlen(name) > static_cast<size_t>(kMaxFunctionName))
        return kNoFunction;
    for (int i = 0; i < kFunctionCount; i++)
        if (std::strcmp(kFunctionNames[i], name) == 0)
            return i;
    return kNoFunction;
}

const char* ScriptNode::functionName(int function)
{
    return function >= 0 && function < kFunctionCount ? kFunctionNames[function] : "";
}

std::unique_ptr<ScriptNode> ScriptNode::fromText(CameraScript* owner, Scene* scene, Kind kind, const char* begin,
                                                 const char* end)
{
    while (begin < end && isBlank(*begin))
        begin++;
    while (end > begin && isBlank(end[-1]))
        end--;
    const std::string text(begin, end);
    auto node = std::make_unique<ScriptNode>(owner, scene, kind);

    if (kind == kCall) {
        node->function_ = functionIndex(text.c_str());
        // An unknown name still yields a node, because the parser needs somewhere to hang the
        // arguments while it reads past them.
        if (node->function_ == kNoFunction)
            node->kind_ = kDropped;
        return node;
    }

    node->kind_ = kValue;
    // Quotes are looked for first, so "12" in quotes stays a text. For the rest sscanf needs just
    // a leading number: 2abc becomes the number 2.
    const size_t quote = text.find('"');
    float number = 0.0f;
    if (quote != std::string::npos) {
        const size_t closing = text.find('"', quote + 1);
        node->value_.setText(text.substr(quote + 1, closing == std::string::npos ? std::string::npos
                                                                                   : closing - quote - 1)
                                 .c_str());
    } else if (std::sscanf(text.c_str(), "%f", &number) == 1) {
        node->value_.setNumber(number);
    } else {
        node->kind_ = text.empty() ? kDropped : kWord;
    }
    return node;
}

void ScriptNode::append(std::unique_ptr<ScriptNode> child)
{
    if (!child || child->kind_ == kDropped)
        return;                 // dropped nodes (and a dropped call's arguments) go here
    child->parent_ = this;
    // release() hands ownership to the list, and from here the destructor frees the child.
    children_.insert(child.release());
}

ScriptNode* ScriptNode::nextSibling() const
{
    return parent_ ? static_cast<ScriptNode*>(parent_->children_.nextOf(this)) : nullptr;
}

// [SECTION] Parser

namespace {

struct Parser {
    const char* text;
    bool tooDeep = false;

    // Reads statements into node from pos until close (or the end of the text) and
    // answers the position after close; at the end of the text, the position of its
    // terminating zero (never past it).
    size_t parse(ScriptNode& node, size_t pos, char close, char separator, int depth)
    {
        bool blockPending = false;
        while (text[pos] != close && text[pos] != '\0') {
            // Set by the '{' branch on the previous pass, so pos now stands just after the brace.
            if (blockPending) {
                blockPending = false;
                // The root is depth 0, so 64 nested levels are accepted and the 65th fails.
                // Returning the position of the terminating zero makes every outer loop stop too.
                if (depth >= kMaxScriptDepth) {
                    tooDeep = true;
                    return pos + std::strlen(text + pos);
                }
                auto block = std::make_unique<ScriptNode>(node.owner(), node.scene(), ScriptNode::kBlock);
                pos = parse(*block, pos, '}', ';', depth + 1);
                // Appended before the tooDeep test so that a partly read block stays in the tree.
                node.append(std::move(block));
                if (tooDeep)
                    return pos;
                continue;
            }

            const size_t start = pos;
            while (text[pos] != close && text[pos] != separator && text[pos] != '{' && text[pos] != '\0')
                pos++;
            if (text[pos] == '\0')
                break;                  // an unterminated last statement is ignored
            if (text[pos] == '{') {
                blockPending = true;
                pos++;
                continue;
            }
            // A statement in a block needs its ';': { wait(2) } gives an empty block. A last
            // argument has none before its ')' and is still kept, since close is then ')'.
            if (text[pos] != separator && close == '}')
                break;                  // the block's '}'

            // A second scan from the statement's start finds the first delimiter, which decides
            // the kind of node.
            size_t j = start;
            while (text[j] != '\0' && text[j] != close && text[j] != separator && text[j] != '(' && text[j] != '=' &&
                   text[j] != '+')
                j++;
            const char c = text[j];
            if (c == close || c == separator) {
                node.append(ScriptNode::fromText(node.owner(), node.scene(), ScriptNode::kValue, text + start,
                                                 text + j));
            } else if (c == '(') {
                if (depth >= kMaxScriptDepth) {
                    tooDeep = true;
                    return pos + std::strlen(text + pos);
                }
                // A call whose name is not in the table is read with its arguments
                // and then dropped together with them.
                auto call = ScriptNode::fromText(node.owner(), node.scene(), ScriptNode::kCall, text + start, text + j);
                // Arguments are read from just after the '(', whatever pos the first scan reached.
                // In wait(2); that scan stops at 7 and j is 4, so parsing starts at 5 and returns
                // 7, the ';' skipped below.
                pos = parse(*call, j + 1, ')', ',', depth + 1);
                node.append(std::move(call));
                if (tooDeep)
                    return pos;
            } else if (c == '=' || c == '+') {
                node.append(std::make_unique<ScriptNode>(node.owner(), node.scene(), ScriptNode::kOperator));
            }
            // A close character is left in place for the loop test to see.
            if (text[pos] == separator)
                pos++;
        }
        return text[pos] == '\0' ? pos : pos + 1;
    }
};

}  // namespace

bool parseScript(ScriptNode& root, const char* text)
{
    Parser parser{text};
    parser.parse(root, 0, '\0', ';', 0);
    return !parser.tooDeep;
}
