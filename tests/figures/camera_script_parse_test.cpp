// The camera script's parser: what each piece of text becomes in the tree.
#include "demo/camera_script.h"
#include "demo/script_node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string dump(const ScriptNode& node)
{
    std::string out;
    switch (node.kind()) {
    case ScriptNode::kBlock:
        out = "{";
        for (int i = 0; i < node.childCount(); i++)
            out += (i ? " " : "") + dump(*node.child(i));
        return out + "}";
    case ScriptNode::kCall:
        out = std::string(ScriptNode::functionName(node.function())) + "(";
        for (int i = 0; i < node.childCount(); i++)
            out += (i ? "," : "") + dump(*node.child(i));
        return out + ")";
    case ScriptNode::kValue:
        if (node.value().isText())
            return "'" + std::string(node.value().asText()) + "'";
        char number[32];
        std::snprintf(number, sizeof number, "%g", node.value().asNumber());
        return number;
    case ScriptNode::kOperator:
        return "op";
    case ScriptNode::kWord:
        return "word";
    default:
        return "?";
    }
}

std::string parsed(const char* text)
{
    ScriptNode root(nullptr, nullptr, ScriptNode::kBlock);
    EXPECT_TRUE(parseScript(root, text)) << text;
    return dump(root);
}

TEST(CameraScriptParse, Statements)
{
    const struct {
        const char* text;
        const char* tree;
    } cases[] = {
        {"setCamera(\"Camera01\");\nwait(17.8);\nsetCamera(\"Camera02\");\nwaitStart();\n",
         "{setCamera('Camera01') wait(17.8) setCamera('Camera02') waitStart()}"},
        // A last statement without ';' is ignored, at the end and before a '}'.
        {"wait(1);\nsetCamera(\"A\")", "{wait(1)}"},
        {"{ wait(1); wait(2) } wait(3);", "{{wait(1)} wait(3)}"},
        // Blocks need no ';'; they nest.
        {"repeat(2); { setCamera(\"A\"); { wait(1); } } wait(2);", "{repeat(2) {setCamera('A') {wait(1)}} wait(2)}"},
        {"{}{};", "{{} {}}"},
        // Names are exact and case-sensitive; unknown calls go with their arguments.
        {"Wait(1); setcamera(\"A\"); fly(1, 2); wait(3);", "{wait(3)}"},
        {"  wait ( 5 ) ;\t\r\n", "{wait(5)}"},
        // Arguments: ',' between them, the last ends at ')'.
        {"wait(1, \"two\", three, 4);", "{wait(1,'two',word,4)}"},
        {"wait();", "{wait()}"},
        {"wait(,);", "{wait()}"},
        // Values: quotes win, then "%f", then a word; empty statements are dropped.
        {"\"a b\"; 17.8; 3x; abc; ; ;;", "{'a b' 17.8 3 word}"},
        {"\"unclosed;", "{'unclosed'}"},
        {"say \"quoted\" here;", "{'quoted'}"},
        // A camera name without quotes is a word, not a text.
        {"setCamera(Camera01);", "{setCamera(word)}"},
        // Operators do nothing but keep their place.
        {"a = 1; b + 2;", "{op op}"},
        // A call's arguments end at the first ')': a parenthesis inside an argument
        // makes a call without a name (dropped); ';' ends a text outside a call.
        {"wait((5)); wait(6);", "{wait() wait(6)}"},
        {"\"a;b\";", "{'a' ''}"},
        {"setCamera(\"a;b\");", "{setCamera('a;b')}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

TEST(CameraScriptParse, BrokenTextEndsSafely)
{
    // Every one of these ends at the terminating zero without reading past it.
    const char* const texts[] = {"wait(1", "wait(", "wait(;", "{", "{{{", "}}}", "{ wait(1);", "(((", ")))",
                                 "wait(1));", "\"", "{ fly(", "repeat(3) { wait(1)", ",,,;"};
    for (const char* text : texts) {
        ScriptNode root(nullptr, nullptr, ScriptNode::kBlock);
        EXPECT_TRUE(parseScript(root, text)) << text;
    }
    EXPECT_EQ(parsed("wait(1"), "{}");
    EXPECT_EQ(parsed("{ wait(1);"), "{{wait(1)}}");
}

TEST(CameraScriptParse, NestingIsBounded)
{
    std::string ok, deep;
    for (int i = 0; i < kMaxScriptDepth; i++)
        ok += "{";
    for (int i = 0; i < 100000; i++)
        deep += "{";
    ScriptNode root(nullptr, nullptr, ScriptNode::kBlock);
    EXPECT_TRUE(parseScript(root, ok.c_str()));
    ScriptNode deepRoot(nullptr, nullptr, ScriptNode::kBlock);
    EXPECT_FALSE(parseScript(deepRoot, deep.c_str()));
    std::string calls;
    for (int i = 0; i < 100000; i++)
        calls += "wait(";
    ScriptNode callRoot(nullptr, nullptr, ScriptNode::kBlock);
    EXPECT_FALSE(parseScript(callRoot, (calls + "1" + std::string(100000, ')') + ";").c_str()));
    // The loader refuses such a script.
    CameraScript script;
    EXPECT_FALSE(script.loadText(deep.c_str()));
    EXPECT_FALSE(script.isLoaded());
}

TEST(CameraScriptParse, FollowingStatements)
{
    ScriptNode root(nullptr, nullptr, ScriptNode::kBlock);
    ASSERT_TRUE(parseScript(root, "repeat(3); setCamera(\"A\"); repeat(2);"));
    ASSERT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.child(0)->nextSibling(), root.child(1));
    EXPECT_EQ(root.child(2)->nextSibling(), nullptr);
    EXPECT_EQ(root.child(1)->parent(), &root);
    EXPECT_EQ(ScriptNode::functionIndex("waitStart"), ScriptNode::kWaitStart);
    EXPECT_EQ(ScriptNode::functionIndex("waitStartXXXXXXXXX"), ScriptNode::kNoFunction);
}

}  // namespace

// What will not run as written is told with its line; the tree is the same either way.
TEST(CameraScriptParse, ReportsWhatDoesNotRunWithItsLine)
{
    struct Case {
        const char* text;
        const char* report;         // "" for none
    };
    const Case cases[] = {
        {"setCamera(\"Camera01\");\r\nwait(17.8);\r\nsetCamera(\"Camera02\");\r\nwaitStart();\r\n", ""},
        {"{ wait(1); wait(2); }\nrepeat(2);\nwait(3);\n", ""},
        {"setCamera(\"Camera01\");\n\n  setCamra(\"Camera02\");\n", "cuts:3: unknown function 'setCamra' (the functions: wait, setCamera, repeat, waitStart)"},
        {"setCamera(Camera01);\n", "cuts:1: 'Camera01' is neither a number nor a \"text\" in double quotes"},
        {"wait(1);\nx = 2;\n", "cuts:2: '=' does nothing in a camera script"},
        {"wait(1);\nsetCamera(\"Camera02\")", "cuts:2: a statement without ';' at the end of the script does not run"},
        {"{ wait(1);\n wait(2) }\n", "cuts:2: a statement without ';' before '}' does not run"},
        {"\rwait(1);\rbogus();\r", "cuts:3: unknown function 'bogus'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptNode root(nullptr, nullptr, ScriptNode::kBlock);
        LoadReport report;
        EXPECT_TRUE(parseScript(root, c.text, &report, "cuts"));
        if (*c.report)
            EXPECT_EQ(report.text().rfind(c.report, 0), 0u) << report.text();
        else
            EXPECT_TRUE(report.empty()) << report.text();
        ScriptNode plain(nullptr, nullptr, ScriptNode::kBlock);
        parseScript(plain, c.text);
        EXPECT_EQ(dump(root), dump(plain));
    }
}

// The cuts read from the tree: each camera with the latest wait before it, a byte-order
// mark skipped, nothing after waitStart.
TEST(CameraScriptParse, Cuts)
{
    CameraScript script;
    ASSERT_TRUE(script.loadText("\xEF\xBB\xBFsetCamera(\"Camera01\");\nwait(17.8);\nsetCamera(\"Camera02\");\n"
                                "{ wait(47); setCamera(\"Camera03\"); }\nwait(20);\nsetCamera(\"Camera04\");\n"
                                "waitStart();\nsetCamera(\"Never\");\n",
                                "yvo.script"));
    EXPECT_TRUE(script.report().empty()) << script.report().text();
    const std::vector<CameraScript::Cut> cuts = script.cuts();
    ASSERT_EQ(cuts.size(), 4u);
    const struct {
        float time;
        const char* camera;
        int line;
    } expected[] = {{0.0f, "Camera01", 1}, {17.8f, "Camera02", 3}, {47.0f, "Camera03", 4}, {47.0f, "Camera04", 6}};
    for (size_t i = 0; i < cuts.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cuts[i].time, expected[i].time);
        EXPECT_EQ(cuts[i].camera, expected[i].camera);
        EXPECT_EQ(cuts[i].line, expected[i].line);
    }
}
