/*
 * Turns the text of a camera script into a tree of nodes. parseScript() runs Parser::parse() on
 * the root; parse() finds where each statement ends and calls itself for blocks, and statement()
 * decides what a statement is and calls parse() again for a call's arguments. fromText() makes the
 * value and call nodes, and append() hands them to their parent, which owns them from then on.
 * Problems go to the report on the way without changing the tree, except that nesting too deep
 * sets tooDeep, which unwinds every level.
 */
#include "demo/script_node.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Must keep the order of the Function enum: functionIndex() returns the position here as the
// function's number.
const char* const kFunctionNames[ScriptNode::kFunctionCount] = {"wait", "setCamera", "repeat", "waitStart"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

ScriptNode::ScriptNode(CameraScript* owner, Scene* scene, Kind kind) : owner_(owner), scene_(scene), kind_(kind) {}

ScriptNode::~ScriptNode()
{
    // Each child is unlinked before it is deleted, so the list never holds a freed node. Deleting
    // a child destroys its own children in the same way.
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
        // The dropped node is still returned, not null, because the parser needs somewhere to read
        // the call's arguments into before discarding them.
        if (node->function_ == kNoFunction)
            node->kind_ = kDropped;
        return node;
    }

    node->kind_ = kValue;
    const size_t quote = text.find('"');
    float number = 0.0f;
    // Quotes are looked for before a number, so "12" in quotes stays a text. Without a closing
    // quote the text runs to the end of the trimmed source.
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
    // The parent is set while the pointer still owns the node; release() then leaves this node's
    // destructor responsible for freeing it.
    child->parent_ = this;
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
    LoadReport* report;
    const char* name;
    std::vector<size_t> lineStarts;     // offset of the first byte of each line
    bool tooDeep = false;

    Parser(const char* source, LoadReport* problems, const char* fileName) : text(source), report(problems), name(fileName)
    {
        lineStarts.push_back(0);
        // Offsets are added in rising order, which the binary search in lineOf() relies on. CR LF
        // starts one new line, after its LF.
        for (size_t i = 0; text[i]; i++)
            if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n'))
                lineStarts.push_back(i + 1);
    }

    // The line of the first non-blank byte from pos on (that of pos when none).
    int lineOf(size_t pos) const
    {
        while (text[pos] && isBlank(text[pos]))
            pos++;
        return static_cast<int>(std::upper_bound(lineStarts.begin(), lineStarts.end(), pos) - lineStarts.begin());
    }

    void problem(size_t pos, const std::string& what)
    {
        // The report keeps only its first problem, so the order in which the parser calls this
        // decides which one is told.
        if (report)
            report->set(name, lineOf(pos), what);
    }

    bool blank(size_t from, size_t to) const
    {
        for (size_t i = from; i < to; i++)
            if (!isBlank(text[i]))
                return false;
        return true;
    }

    // The text [from, to) trimmed of blanks, quoted for a message.
    std::string wordAt(size_t from, size_t to) const
    {
        while (from < to && isBlank(text[from]))
            from++;
        while (to > from && isBlank(text[to - 1]))
            to--;
        return quotedWord(text + from, to - from);
    }

    void appendNode(ScriptNode& node, std::unique_ptr<ScriptNode> child, size_t start, size_t end)
    {
        // The line is set and the word checked before append(), which takes the node away. An
        // empty argument or statement arrives as a dropped node and leaves no child.
        child->setLine(lineOf(start));
        if (child->kind() == ScriptNode::kWord)
            problem(start, wordAt(start, end) + " is neither a number nor a \"text\" in double quotes");
        node.append(std::move(child));
    }

    // Reads statements into node from pos until close (or the end of the text) and
    // answers the position after close; at the end of the text, the position of its
    // terminating zero (never past it).
    size_t parse(ScriptNode& node, size_t pos, char close, char separator, int depth)
    {
        bool blockPending = false;
        while (text[pos] != close && text[pos] != '\0') {
            if (blockPending) {
                blockPending = false;
                // The root is read at depth 0 and each block or call adds one, so content at depth
                // 64 is still read but cannot open another level. This bounds the recursion.
                if (depth >= kMaxScriptDepth) {
                    tooDeep = true;
                    problem(pos, "blocks or calls nested deeper than " + std::to_string(kMaxScriptDepth));
                    return pos + std::strlen(text + pos);
                }
                auto block = std::make_unique<ScriptNode>(node.owner(), node.scene(), ScriptNode::kBlock);
                block->setLine(lineOf(pos));
                pos = parse(*block, pos, '}', ';', depth + 1);
                node.append(std::move(block));
                // The position is already at the terminating zero, and the partly read block has
                // been kept in the tree.
                if (tooDeep)
                    return pos;
                continue;
            }

            const size_t start = pos;
            // Finds the end of the statement without regard to parentheses; statement() looks
            // inside the range and may move the position for a call.
            while (text[pos] != close && text[pos] != separator && text[pos] != '{' && text[pos] != '\0')
                pos++;
            if (text[pos] == '\0') {
                // An unterminated last statement is ignored.
                if (!blank(start, pos))
                    problem(start, "a statement without ';' at the end of the script does not run");
                break;
            }
            if (text[pos] == '{') {
                blockPending = true;
                pos++;
                continue;
            }
            // Only a block needs the separator before its close. In a call's arguments the ')'
            // ends the last argument, which goes on to statement().
            if (text[pos] != separator && close == '}') {
                if (!blank(start, pos))
                    problem(start, "a statement without ';' before '}' does not run");
                break;                  // the block's '}'
            }
            // For "wait(2);" the scan stops at the ';', offset 7. statement() finds '(' at 4,
            // reads the arguments from 5 and returns 7, just after the ')'; the step over the
            // separator then leads to 8.
            pos = statement(node, start, pos, close, separator, depth);
            if (tooDeep)
                return pos;
            if (text[pos] == separator)
                pos++;
        }
        // The root closes on the terminating zero itself, so the position may not step past it.
        return text[pos] == '\0' ? pos : pos + 1;
    }

    // The statement (or argument) from start, whose end parse() found at pos.
    size_t statement(ScriptNode& node, size_t start, size_t pos, char close, char separator, int depth)
    {
        // The first of these characters decides the kind: the end of the statement makes a value,
        // '(' a call, '=' or '+' an operator.
        size_t j = start;
        while (text[j] != '\0' && text[j] != close && text[j] != separator && text[j] != '(' && text[j] != '=' &&
               text[j] != '+')
            j++;
        const char c = text[j];
        if (c == close || c == separator) {
            appendNode(node, ScriptNode::fromText(node.owner(), node.scene(), ScriptNode::kValue, text + start, text + j),
                       start, j);
        } else if (c == '(') {
            if (depth >= kMaxScriptDepth) {
                tooDeep = true;
                problem(start, "blocks or calls nested deeper than " + std::to_string(kMaxScriptDepth));
                return pos + std::strlen(text + pos);
            }
            // A call whose name is not in the table is read with its arguments
            // and then dropped together with them.
            auto call = ScriptNode::fromText(node.owner(), node.scene(), ScriptNode::kCall, text + start, text + j);
            // Reported before the arguments are read, so that the unknown name is told rather than
            // a problem inside its parentheses.
            if (call->kind() == ScriptNode::kDropped)
                problem(start, "unknown function " + wordAt(start, j) + " (the functions: wait, setCamera, repeat, waitStart)");
            call->setLine(lineOf(start));
            // Replaces the end found by parse() with the position after the ')', since a call with
            // several arguments ends where its own reading ends.
            pos = parse(*call, j + 1, ')', ',', depth + 1);
            node.append(std::move(call));
        } else if (c == '=' || c == '+') {
            problem(start, std::string("'") + c + "' does nothing in a camera script");
            node.append(std::make_unique<ScriptNode>(node.owner(), node.scene(), ScriptNode::kOperator));
        }
        return pos;
    }
};

}  // namespace

bool parseScript(ScriptNode& root, const char* text, LoadReport* report, const char* name)
{
    Parser parser(text, report, name);
    // With the terminating zero as its close, the root reads statements to the end of the text.
    parser.parse(root, 0, '\0', ';', 0);
    // Only excessive nesting counts as failure; an unknown function or a stray word is reported
    // and the answer is still true.
    return !parser.tooDeep;
}
