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
