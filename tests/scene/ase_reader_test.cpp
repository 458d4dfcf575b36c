// The in-place ASE reader: key paths, tokens, blocks and the texts it refuses.
#include "engine/scene/ase_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorded {
    std::string path;
    std::vector<std::string> tokens;
};

struct Recorder {
    std::vector<Recorded> keys;
    std::string refuse;         // a key path the handler refuses

    static bool handle(void* context, const AseReader::Key& key)
    {
        Recorder& self = *static_cast<Recorder*>(context);
        Recorded r{key.path, {}};
        for (int i = 0; i < key.tokenCount; i++)
            r.tokens.emplace_back(key.tokens[i]);
        self.keys.push_back(r);
        return self.refuse != key.path;
    }
};

std::string joined(const Recorded& r)
{
    std::string s = r.path;
    for (const std::string& t : r.tokens)
        s += "|" + t;
    return s;
}

std::vector<std::string> readAll(const std::string& text, bool* ok = nullptr, std::string* error = nullptr)
{
    Recorder recorder;
    AseReader reader(&Recorder::handle, &recorder);
    std::string copy = text;
    const bool result = reader.read(copy.data());
    EXPECT_EQ(copy, text) << "the text is restored";
    if (ok)
        *ok = result;
    if (error)
        *error = reader.error();
    std::vector<std::string> out;
    for (const Recorded& r : recorder.keys)
        out.push_back(joined(r));
    return out;
}

using Keys = std::vector<std::string>;

TEST(AseReader, KeyPathsAndTokens)
{
    struct Case {
        const char* name;
        const char* text;
        Keys expected;
    };
    const Case cases[] = {
        {"magic line with a tab", "*3DSMAX_ASCIIEXPORT\t200\n", {"*3DSMAX_ASCIIEXPORT|200"}},
        {"nested paths", "*GEOMOBJECT {\n\t*MESH {\n\t\t*MESH_VERTEX_LIST {\n\t\t\t*MESH_VERTEX 0 1.0 2.0 3.0\n\t\t}\n\t}\n}\n",
         {"*GEOMOBJECT", "*GEOMOBJECT*MESH", "*GEOMOBJECT*MESH*MESH_VERTEX_LIST",
          "*GEOMOBJECT*MESH*MESH_VERTEX_LIST*MESH_VERTEX|0|1.0|2.0|3.0"}},
        {"quoted name", "*NODE_NAME \"Box 01\"\n", {"*NODE_NAME|Box 01"}},
        {"two quoted tokens give the space between them", "*K \"a\" \"b\"\n", {"*K|a| |b"}},
        {"a quote inside an unquoted token", "*K ab\"cd ef\n", {"*K|ab\"cd|ef"}},
        {"a star inside quotes ends the token", "*K \"a*B 1\"\n", {"*K|a", "*B|1\""}},
        {"face line siblings",
         "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\t *MESH_SMOOTHING 2 \t*MESH_MTLID 1\n}\n",
         {"*MESH_FACE_LIST", "*MESH_FACE_LIST*MESH_FACE|0:|A:|0|B:|1|C:|2", "*MESH_FACE_LIST*MESH_SMOOTHING|2",
          "*MESH_FACE_LIST*MESH_MTLID|1"}},
        {"stray closing brace at the top level", "*A 1\n}\n*B 2\n", {"*A|1", "*B|2"}},
        {"a key without tokens keeps its line break", "*A\r\n\t*B 1\r\n", {"*A\r\n", "*B|1"}},
        {"block right after the key", "*A{*B 1}*C 2", {"*A", "*A*B|1", "*C|2"}},
        {"text before the first key is skipped", "junk { } \n*A 1", {"*A|1"}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(readAll(c.text, &ok), c.expected) << c.name;
        EXPECT_TRUE(ok) << c.name;
    }
}

TEST(AseReader, KeepsFiftyTokens)
{
    std::string text = "*K";
    for (int i = 0; i < 60; i++)
        text += " t" + std::to_string(i);
    Recorder recorder;
    AseReader reader(&Recorder::handle, &recorder);
    ASSERT_TRUE(reader.read(text.data()));
    ASSERT_EQ(recorder.keys.size(), 1u);
    ASSERT_EQ(recorder.keys[0].tokens.size(), 50u);
    EXPECT_EQ(recorder.keys[0].tokens[49], "t49");
}

TEST(AseReader, RefusesBrokenText)
{
    struct Case {
        const char* name;
        std::string text;
        int line;               // of the key being read when the reader stopped
        const char* error;      // part of the message
    };
    const std::string longKey = "*" + std::string(127, 'K');
    std::string deep;
    for (int i = 0; i < 130; i++)
        deep += "*LEVEL_" + std::to_string(i % 10) + " {\n";
    const Case cases[] = {
        {"key of 128 characters", "*OK 1\n" + longKey + " 1\n", 2, "key longer than 127"},
        {"path over 1023 characters", deep, 128, "key path longer than 1023"},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        AseReader reader(&Recorder::handle, &recorder);
        std::string copy = c.text;
        EXPECT_FALSE(reader.read(copy.data())) << c.name;
        EXPECT_NE(reader.error().find(c.error), std::string::npos) << c.name << ": " << reader.error();
        EXPECT_EQ(reader.errorLine(), c.line) << c.name;
    }
    // A key of exactly 127 characters is fine.
    bool ok = false;
    readAll("*" + std::string(126, 'K') + " 1", &ok);
    EXPECT_TRUE(ok);
}

// A text that ends inside blocks reads as if they were closed; the innermost is named.
TEST(AseReader, BlocksOpenAtTheEndCountAsClosed)
{
    struct Case {
        const char* name;
        std::string text;
        size_t keys;
        const char* unclosed;
    };
    const Case cases[] = {
        {"every block closed", "*A {\n*B 1\n}\n*C 2\n", 3, ""},
        {"one block open", "*A {\n*B 1\n", 2, "*A"},
        {"nested blocks open", "*A {\n*B {\n*C 1\n}\n*D {\n*E 2", 5, "*A*D"},
        {"open at a NUL", std::string("*A {\n*B 1\0}\n*C 2\n", 16), 2, "*A"},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        AseReader reader(&Recorder::handle, &recorder);
        std::string copy = c.text;
        EXPECT_TRUE(reader.read(copy.data())) << c.name << ": " << reader.error();
        EXPECT_EQ(recorder.keys.size(), c.keys) << c.name;
        EXPECT_EQ(reader.unclosedBlock(), c.unclosed) << c.name;
    }
}

TEST(AseReader, StopsWhereTheHandlerRefuses)
{
    Recorder recorder;
    recorder.refuse = "*A*B";
    AseReader reader(&Recorder::handle, &recorder);
    std::string text = "*A {\n *X 1\n *B 2\n *C 3\n}\n*D 4\n";
    EXPECT_FALSE(reader.read(text.data()));
    EXPECT_TRUE(reader.error().empty());
    EXPECT_EQ(reader.errorLine(), 3);
    ASSERT_EQ(recorder.keys.size(), 3u);
    EXPECT_EQ(recorder.keys.back().path, "*A*B");
}

}  // namespace
