// The console's scene commands: help texts, list output, the mesh flag switches and
// their messages, and name masks.
#include "engine/platform/console.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_commands.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::sourcePath;

namespace {

using Lines = std::vector<std::string>;

// Runs one command line and returns what it printed.
Lines run(Console& c, const char* line)
{
    // Counting first lets the loop below return just the lines this command added. A command that
    // empties the console leaves the count at or below this value, so the loop does not run and
    // the result is empty.
    const int before = c.lineCount();
    c.execute(std::string(line));
    Lines out;
    for (int i = before; i < c.lineCount(); i++)
        out.push_back(c.lineText(i));
    return out;
}

// Accented letters are single bytes written as hex escapes. Such an escape swallows any hex digits
// after it, so a text where a letter from a to f follows the accent needs the literal split in
// two. Element 1, the "Formato" line, is also what a command prints when called without arguments.
const Lines kShowHelp = {
    "Activa la representaci\xf3n de variables internas del sistema 3d",
    "Formato: show [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'normals'   : muestra las normales de las mallas referidas por objeto",
    "        'boundings' : muestra los bounding volumes de las mallas referidas por objeto",
    "        'ref'       : muestra el sistema de referencia",
    "        'pivot'     : muestra el pivot del objeto",
};
const Lines kHideHelp = {
    "Desactiva la representaci\xf3n de variables internas del sistema 3d",
    "Formato: hide [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'normals'   : oculta las normales de las mallas referidas por objeto",
    "        'boundings' : oculta los bounding volumes de las mallas referidas por objeto",
    "        'ref'       : oculta el sistema de referencia",
    "        'pivot'     : oculta el pivot del objeto",
};
// The help names just 'boundings', yet MeshFlagSwitches also runs enable and disable with
// 'normals', which then act and answer like show and hide.
const Lines kEnableHelp = {
    "Activa un par\xe1metro del sistema",
    "Formato: enable [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'boundings' : activa la criba de objetos no visibles mediante sus bounding volumes",
};
const Lines kDisableHelp = {
    "Desactiva un par\xe1metro del sistema",
    "Formato: disable [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'boundings' : desactiva la criba de objetos no visibles mediante sus bounding volumes",
};
const Lines kListHelp = {
    "Lista elementos internos del sistema 3d",
    "Formato: list [objeto] tipo_elemento [info]",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    tipo_elemento : puede tomar los siguientes valores:",
    "         'scenes' : lista las escenas que est\xe1n siendo renderizadas",
    "         'meshes' : lista las mallas de la escena actual",
    "         'halos' : lista los halos de la escena actual",
    "         'lights' : lista las luces de la escena actual",
    "         'cameras' : lista las c\xe1maras de la escena actual",
    "         'materials' : lista los materiales de la escena actual",
    "    [info] : proporciona informaci\xf3n extra sobre los objetos listados",
};
// Shared by the switch commands for two situations: no scene was drawn, or the mask fits no mesh.
const char* const kNoMatch = "No hay ning\xfan elemento que coincida con la m\xe1scara especificada";

// Google Test builds a new fixture for each test, so console contents, registered commands and
// mesh flags do not carry over from one test to the next. Nothing counts as drawn until a test
// calls drawn(), which lets tests check the console's answers before and after that.
class ConsoleCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        vfs_init(nullptr, VFS_PLAIN);
        path_ = sourcePath("tests/fixtures/scene/small.ase");
        // A failed assertion here ends SetUp and skips the test body, so no test runs against a
        // half-loaded scene. TearDown still runs.
        ASSERT_TRUE(scene_.load(path_.c_str())) << scene_.lastError();
        registerSceneCommands(console());
    }
    void TearDown() override { vfs_shutdown(); }

    // The frame on screen drew the scene.
    void drawn() { viewport_.addRenderedScene(&scene_); }
    Console& console() { return viewport_.console(); }
    // The result of the lookup is dereferenced unchecked, so the name has to be that of a mesh in
    // the fixture scene.
    Mesh& mesh(const char* name) { return *scene_.findMesh(name); }

    Viewport viewport_{"test"};
    Scene scene_;
    std::string path_;
};

TEST_F(ConsoleCommands, HelpTexts)
{
    struct Case {
        const char* command;
        // A reference is enough because the help texts are constants at namespace scope and
        // outlive the table.
        const Lines& help;
    };
    const Case cases[] = {
        {"show", kShowHelp}, {"hide", kHideHelp}, {"enable", kEnableHelp}, {"disable", kDisableHelp}, {"list", kListHelp},
    };
    Console& c = console();
    for (const Case& k : cases) {
        EXPECT_EQ(run(c, (std::string("help ") + k.command).c_str()), k.help) << k.command;
        EXPECT_EQ(run(c, (std::string(k.command) + " -h").c_str()), k.help) << k.command;
        // Without arguments the command prints one line, the format line of its own help, and not
        // the whole text.
        EXPECT_EQ(run(c, k.command), Lines{k.help[1]}) << k.command << " without arguments";
    }
    // The names run alphabetically up to show, with quit after them. A command added later is
    // listed behind quit, as the snow test shows.
    EXPECT_EQ(run(c, "help"), (Lines{"Comandos v\xe1lidos:", "about, clear, disable, enable, help, hide, list, show, quit"}));
    EXPECT_EQ(run(c, "help about"), Lines{"Identifica al sistema y muestra el copyright"});
    EXPECT_EQ(run(c, "help quit"), Lines{"Sale del programa"});
    // list answers -h only as its single argument.
    drawn();
    // With a word after it, -h is taken as a name mask. No mesh is called that, so the answer is
    // the list header and "Ninguna" in place of the help. The scene has to be drawn first, since
    // list meshes prints nothing otherwise.
    EXPECT_EQ(run(c, "list -h meshes"), (Lines{"1. Mallas en " + path_, "Ninguna"}));
}

TEST_F(ConsoleCommands, ListsTheDrawnScenes)
{
    Console& c = console();
    EXPECT_EQ(run(c, "list meshes"), Lines{});          // no scene drawn this frame
    // Unlike the element lists, the scene list prints its header and "Ninguna" even when nothing
    // was drawn.
    EXPECT_EQ(run(c, "list scenes"), (Lines{"Escenas renderizadas:", "Ninguna"}));
    drawn();
    EXPECT_EQ(run(c, "list scenes"), (Lines{"Escenas renderizadas:", "1. " + path_ + " (olcm)"}));
    // With a mask, the letters shrink to the kinds that have a matching object. Omni* fits the
    // light Omni01 and nothing else, so "olcm" becomes "l".
    EXPECT_EQ(run(c, "list Omni* scenes"), (Lines{"Escenas que contienen un objeto 'Omni*':", "1. " + path_ + " (l)"}));
    EXPECT_EQ(run(c, "list nothing scenes"), (Lines{"Escenas que contienen un objeto 'nothing':", "Ninguna"}));
    // The totals of 3 polygons and 4 vertexes equal Panel's own figures further down, so the other
    // three meshes add none. The halo, with 1 polygon and 3 vertexes, is left out of the totals
    // and of the mesh count.
    EXPECT_EQ(run(c, "list scenes info"),
              (Lines{"Escenas renderizadas:", "1. " + path_ + " (olcm)", "    Meshes: 4", "        Total polygons: 3",
                     "        Total vertexes: 4", "    Lights: 2", "    Cameras: 2", "    Materials: 3"}));
    EXPECT_EQ(run(c, "list meshes"), (Lines{"1. Mallas en " + path_, "    1) Panel", "    2) Leaf [parent:Branch]",
                                           "    3) Branch [parent:Trunk]", "    4) Trunk"}));
    // A filtered element keeps its number from the full list: Trunk stays 4) although it is the
    // sole line shown.
    EXPECT_EQ(run(c, "list T* meshes"), (Lines{"1. Mallas en " + path_, "    4) Trunk"}));
    EXPECT_EQ(run(c, "list x* meshes"), (Lines{"1. Mallas en " + path_, "Ninguna"}));
    EXPECT_EQ(run(c, "list lights"), (Lines{"1. Luces en " + path_, "      1) Omni01", "      2) Spot01"}));
    // The word info is accepted for lights but adds no lines.
    EXPECT_EQ(run(c, "list lights info"), (Lines{"1. Luces en " + path_, "      1) Omni01", "      2) Spot01"}));
    EXPECT_EQ(run(c, "list cameras"), (Lines{"1. C\xe1maras en " + path_, "      1) Camera01", "      2) Camera02"}));
    EXPECT_EQ(run(c, "list materials"),
              (Lines{"1. Materiales en " + path_, "      1) \"Multi\", submaterials: 2", "      2) \"Plain\", submaterials: 0",
                     "      3) \"Wireframe color\", submaterials: 0"}));
    // The empty answer agrees in gender with the kind listed: "Ninguno" for materials, "Ninguna"
    // for meshes and scenes.
    EXPECT_EQ(run(c, "list zz* materials"), (Lines{"1. Materiales en " + path_, "Ninguno"}));
    EXPECT_EQ(run(c, "list halos info"),
              (Lines{"1. Halos en " + path_, "    1) Glow [HALO]", "        Type: halo", "        Polygons: 1",
                     "        Vertexes: 3", "        Material: Plain", "        Compiled: no",
                     "        Showed by parent scene: yes"}));
    const std::string lightmap = "        Lightmap: " + sourcePath("tests/fixtures/scene/pane_lightmap.jpeg");
    // The mask comes before the type. Once the closing info is set aside, "all" is the mask and
    // "Panel" stands where the type belongs, so it is rejected as an unknown type.
    EXPECT_EQ(run(c, "list all Panel info"), (Lines{"El tipo de elemento 'Panel' no existe"}));
    EXPECT_EQ(run(c, "list Panel meshes info"),
              (Lines{"1. Mallas en " + path_, "    1) Panel", "        Type: solid", "        Polygons: 3",
                     "        Vertexes: 4", "        Material: Multi", lightmap,
                     "            Lightmap with data: no", "        Compiled: no", "        Showed by parent scene: yes",
                     "        Dynamic lighting: yes", "        Lightmapping: yes", "        Rendered faces: front"}));
    EXPECT_EQ(run(c, "list things"), Lines{"El tipo de elemento 'things' no existe"});
    EXPECT_EQ(run(c, "list"), Lines{"Formato: list [objeto] tipo_elemento [info]"});
}

TEST_F(ConsoleCommands, MeshFlagSwitches)
{
    Console& c = console();
    // Here an undrawn scene gives the no-match message, while list meshes stays silent in the same
    // state.
    EXPECT_EQ(run(c, "show normals"), Lines{kNoMatch});     // nothing drawn this frame
    drawn();
    struct Case {
        const char* line;
        const char* message;        // null: prints nothing
        const char* mesh;           // a mesh to look at, with the flag and its state
        int flag;
        bool on;
    };
    // The rows run in order on one scene and build on each other, so reordering them changes what
    // they prove. Row one turns normals on for all meshes and row two clears Panel's. Near the end
    // Branch's normals are cleared, and the last two rows must leave them so, because a mask
    // without a match changes nothing. "ALL" is such a mask: the keyword is the lower-case 'all'.
    // The show and hide rows for boundings test the drawing flag, the enable and disable rows the
    // culling flag.
    const Case cases[] = {
        {"show normals", "Mostrando normales", "Trunk", Mesh::kShowNormals, true},
        {"hide Panel normals", "Ocultando normales", "Panel", Mesh::kShowNormals, false},
        {"show all pivot", "Mostrando pivot", "Leaf", Mesh::kShowPivot, true},
        {"hide pivot", "Ocultando pivot", "Leaf", Mesh::kShowPivot, false},
        {"show pan* boundings", "Mostrando bounding volumes", "Panel", Mesh::kShowBoundingVolume, true},
        {"hide boundings", "Ocultando bounding volumes", "Panel", Mesh::kShowBoundingVolume, false},
        {"disable boundings", "Desactivando bounding volumes", "Panel", Mesh::kCullByBoundingVolume, false},
        {"enable ref", "Activando bounding volumes", "Trunk", Mesh::kCullByBoundingVolume, true},
        {"enable normals", "Mostrando normales", "Trunk", Mesh::kShowNormals, true},
        {"disable b?anch* normals", "Ocultando normales", "Branch", Mesh::kShowNormals, false},
        {"show ALL normals", kNoMatch, "Branch", Mesh::kShowNormals, false},
        {"show nobody normals", kNoMatch, "Branch", Mesh::kShowNormals, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(c, k.line), Lines{k.message}) << k.line;
        EXPECT_EQ(mesh(k.mesh).hasFlags(k.flag), k.on) << k.line;
    }
    // Halos are never switched.
    EXPECT_FALSE(static_cast<Mesh*>(scene_.halos().head())->hasFlags(Mesh::kShowNormals));

    EXPECT_EQ(run(c, "show things"), Lines{"El tipo de elemento 'things' no existe"});
    // The reference system is a state of the console and not a mesh flag, so switching it prints
    // no message and is checked through showAxes().
    EXPECT_EQ(run(c, "show ref"), Lines{});
    EXPECT_TRUE(c.showAxes());
    EXPECT_EQ(run(c, "hide ref"), Lines{});
    EXPECT_FALSE(c.showAxes());
    // In contrast to list and clear, show answers -h even when more words follow, and then
    // switches nothing.
    EXPECT_EQ(run(c, "show -h normals"), kShowHelp);
    EXPECT_FALSE(c.showAxes());
}

TEST(ConsoleMask, Matching)
{
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    // A mask must cover the whole name, ignoring case: "box" does not fit "box01". A question mark
    // takes exactly one character, and a star takes any run, even an empty one. "*?1" fits "Box01"
    // with the star taking "Box" and the question mark "0". "*b" on "abab" needs the star to grow
    // past the first b, because stopping there would leave "ab" unmatched.
    const Case cases[] = {
        {"Box*", "Box01", true},     {"Box*", "box_top", true},  {"b?x", "box", true},     {"b?x", "bx", false},
        {"ALL", "all", true},        {"ALL", "Box", false},      {"", "", true},           {"", "a", false},
        {"*", "", true},             {"*", "anything", true},    {"a*", "a", true},        {"*x", "boxbox", true},
        {"*o", "boxbox", false},     {"b*o*x", "boxbox", true},  {"?", "", false},         {"box", "box01", false},
        {"*01", "Box01", true},      {"*?1", "Box01", true},     {"*b", "abab", true},     {"a*a", "abab", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Console::matchMask(k.mask, k.name), k.match) << k.mask << " / " << k.name;
}

TEST_F(ConsoleCommands, HelpAndClear)
{
    Console& c = console();
    c.clearScreen();
    EXPECT_EQ(run(c, "help help"), (Lines{"Proporciona ayuda sobre el sistema", "Formato: help [comando]",
                                          "    [comando] : comando acerca del que se desea ayuda"}));
    EXPECT_EQ(run(c, "help clear"), (Lines{"Borra la consola", "Formato: clear"}));
    // The console holds five help lines at this point. The command clears it instead of printing
    // help, so run() starts at 5, finds a count of 0 and returns nothing.
    EXPECT_EQ(run(c, "clear -h x"), Lines{});       // clear answers -h only alone
    EXPECT_EQ(c.lineCount(), 0);
    const Lines about = run(c, "about");
    // A fatal check, because the lines below index into the result.
    ASSERT_EQ(about.size(), 4u);
    EXPECT_EQ(about[1], "Kelvane 3D engine, (c) 2002 the Kelvane team, version 1.0");
    // The date depends on the build, so this tests just that the line starts with the label.
    EXPECT_EQ(about[2].rfind("Build date: ", 0), 0u);
    EXPECT_EQ(run(c, "clear"), Lines{});
    EXPECT_EQ(c.lineCount(), 0);
}

// A production adds its own command from above the platform layer: registered on
// the console it owns, listed by help, helped with its own lines, run with its words.
TEST_F(ConsoleCommands, AProductionRegistersItsOwnCommand)
{
    Console& c = console();
    // The command captures this vector by reference and stays registered after the test body ends,
    // so it must not be run once the body has returned.
    std::vector<std::string> seen;
    c.addCommand("snow", [&seen](Console& console, int argc, char** words) {
        // argc counts the arguments without the command itself: words[0] is the command name, and
        // words[1] may be read when argc is at least 1.
        if (argc >= 1 && std::string(words[1]) == "-h") {
            console.printHelp(words[0]);
            return;
        }
        seen.push_back(argc >= 1 ? words[1] : "");
        console.printf("Nieve: %s", argc >= 1 ? words[1] : "normal");
    }, {"Cambia la nevada", "Formato: snow [densidad]"});

    EXPECT_EQ(run(c, "help"), (Lines{"Comandos v\xe1lidos:",
                                     "about, clear, disable, enable, help, hide, list, show, quit, snow"}));
    EXPECT_EQ(run(c, "help snow"), (Lines{"Cambia la nevada", "Formato: snow [densidad]"}));
    // Quotes keep the two words together as one argument and are themselves removed.
    EXPECT_EQ(run(c, "snow \"muy densa\""), Lines{"Nieve: muy densa"});
    EXPECT_EQ(seen, std::vector<std::string>{"muy densa"});
    // The scene commands stay as they were.
    drawn();
    EXPECT_EQ(run(c, "list scenes").at(0), "Escenas renderizadas:");
}

}  // namespace
