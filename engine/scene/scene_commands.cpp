// The console's scene commands and the one call that registers all nine console
// commands. Texts are Windows-1252.
#include "engine/scene/scene_commands.h"

#include "engine/platform/console.h"
#include "engine/platform/console_commands.h"
#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <cstring>
#include <string>
#include <vector>

using console_commands::asksForHelp;
using console_commands::onlyAsksForHelp;

namespace {

// [SECTION] Help texts

const std::vector<std::string> kShowHelp = {
    "Activa la representaci\xf3n de variables internas del sistema 3d",
    "Formato: show [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'normals'   : muestra las normales de las mallas referidas por objeto",
    "        'boundings' : muestra los bounding volumes de las mallas referidas por objeto",
    "        'ref'       : muestra el sistema de referencia",
    "        'pivot'     : muestra el pivot del objeto",
};
// In this table and the others, a hex escape takes in every hex digit that follows it, so a letter
// from a to f directly after one would become part of the character code. The letters that follow
// here (n, s, m) are not hex digits; a new text that needs such a letter must split the literal
// after the escape.
const std::vector<std::string> kHideHelp = {
    "Desactiva la representaci\xf3n de variables internas del sistema 3d",
    "Formato: hide [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'normals'   : oculta las normales de las mallas referidas por objeto",
    "        'boundings' : oculta los bounding volumes de las mallas referidas por objeto",
    "        'ref'       : oculta el sistema de referencia",
    "        'pivot'     : oculta el pivot del objeto",
};
// The second line of each help table must stay the Formato line: a command typed without arguments
// prints entry 1 of its own help as the usage reminder.
const std::vector<std::string> kEnableHelp = {
    "Activa un par\xe1metro del sistema",
    "Formato: enable [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'boundings' : activa la criba de objetos no visibles mediante sus bounding volumes",
};
const std::vector<std::string> kDisableHelp = {
    "Desactiva un par\xe1metro del sistema",
    "Formato: disable [objeto] elemento",
    "    [objeto] : m\xe1scara de nombre de objeto ('all' para todos)",
    "    elemento : puede tomar los siguientes valores",
    "        'boundings' : desactiva la criba de objetos no visibles mediante sus bounding volumes",
};
const std::vector<std::string> kListHelp = {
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

const char* const kNoMatch = "No hay ning\xfan elemento que coincida con la m\xe1scara especificada";

// [SECTION] Shared helpers

// What show/hide (display) and enable/disable (parameter) switch on meshes.
enum class MeshFlagMode { kDisplay, kParameter };

// A null mask accepts every name, so matchMask is called only with a real mask.
bool matches(const char* mask, const char* name) { return !mask || Console::matchMask(mask, name); }

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// The scenes drawn in the frame on screen, none without a viewport.
int drawnSceneCount(const Console& c) { return c.viewport() ? c.viewport()->renderedSceneCount() : 0; }
// The index must be below drawnSceneCount. That count is 0 without a viewport, so a loop bounded
// by it never gets here to dereference a null one.
Scene& drawnScene(const Console& c, int index) { return *c.viewport()->renderedScene(index); }

// [SECTION] show, hide, enable, disable

// Sets or clears the mesh flag the element selects on every drawn mesh whose name
// matches mask (null: every mesh), then reports.
void applyMeshFlag(Console& c, MeshFlagMode mode, const char* mask, const char* element, bool on)
{
    // Every branch that goes on sets all three together; the last one returns, so none is read
    // unset below.
    int flag;
    const char* onText;
    const char* offText;
    // The mode is not tested here, so this branch comes first for all four commands.
    if (std::strcmp(element, "normals") == 0) {
        flag = Mesh::kShowNormals;
        onText = "Mostrando normales";
        offText = "Ocultando normales";
    } else if (mode == MeshFlagMode::kDisplay && std::strcmp(element, "pivot") == 0) {
        flag = Mesh::kShowPivot;
        onText = "Mostrando pivot";
        offText = "Ocultando pivot";
    } else if (mode == MeshFlagMode::kDisplay && std::strcmp(element, "boundings") == 0) {
        // The same word selects two flags: under show and hide it is the drawing of the volume,
        // under enable and disable it is the culling, chosen further down by mode.
        flag = Mesh::kShowBoundingVolume;
        onText = "Mostrando bounding volumes";
        offText = "Ocultando bounding volumes";
    } else if (mode == MeshFlagMode::kParameter) {
        // enable and disable have one parameter: any element switches culling.
        flag = Mesh::kCullByBoundingVolume;
        onText = "Activando bounding volumes";
        offText = "Desactivando bounding volumes";
    } else {
        // Leaving before the loop means that an unknown element changes no mesh and gives one
        // message only, not the no-match text as well.
        c.printf("El tipo de elemento '%s' no existe", element);
        return;
    }
    // Counts the meshes that match, not those whose flag really changes: hiding normals that are
    // already hidden still reports success. It stays 0 when no scene is drawn, when the scenes
    // have no meshes or when no name matches, and all three give the same no-match message.
    int changed = 0;
    for (int i = 0; i < drawnSceneCount(c); i++) {
        Scene& scene = drawnScene(c, i);
        // The list hands out its base type, and the cast to Mesh is unchecked; it relies on
        // meshes() holding nothing but Mesh objects.
        for (CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o)) {
            Mesh& mesh = *static_cast<Mesh*>(o);
            if (!matches(mask, mesh.name()))
                continue;
            mesh.setFlag(flag, on);
            changed++;
        }
    }
    c.print(changed > 0 ? (on ? onText : offText) : kNoMatch);
}

// show, hide, enable and disable: [mask] element; "all" is no mask.
Console::CommandHandler meshFlagCommand(MeshFlagMode mode, bool on)
{
    // Mode and on are captured by value because the handler outlives this call: the console keeps
    // it and runs it later. argc leaves out the command name, so words[0] is the name and
    // words[argc] the last argument.
    return [mode, on](Console& c, int argc, char** words) {
        if (asksForHelp(argc, words)) {
            c.printHelp(words[0]);
            return;
        }
        if (argc == 0) {
            // Looks the help up by the typed name, so one handler serves four commands and each
            // shows its own usage. at(1) needs a help text of at least two lines.
            c.print(c.commandHelp(words[0]).at(1).c_str());    // the Formato line
            return;
        }
        // "hide box normals" gives the mask "box" and the element "normals"; "hide normals" gives
        // no mask and the same element. Words after the second argument are ignored.
        const char* mask = argc >= 2 ? words[1] : nullptr;
        const char* element = argc >= 2 ? words[2] : words[1];
        if (mask && std::strcmp(mask, "all") == 0)
            mask = nullptr;
        // The reference axes are a setting of the console, not a mesh flag, so they are handled
        // before any mesh is visited, and a mask given with them has no effect.
        if (mode == MeshFlagMode::kDisplay && std::strcmp(element, "ref") == 0) {
            c.setShowAxes(on);
            return;
        }
        applyMeshFlag(c, mode, mask, element, on);
    };
}

// [SECTION] list

// The information lines of one mesh (full: lightmap, lighting and face lines too).
void printMeshInfo(Console& c, const Mesh& mesh, bool full)
{
    c.printf("        Type: %s", mesh.type() == Mesh::kHalo ? "halo" : "solid");
    c.printf("        Polygons: %d", mesh.faces().count());
    c.printf("        Vertexes: %d", mesh.vertices().count());
    if (mesh.material())
        c.printf("        Material: %s", mesh.material()->name());
    else
        c.print("        Material: none");
    // The caller passes full as false for halos, which therefore skip both the lightmap block and
    // the lighting and face lines below.
    if (full) {
        const Lightmap& lightmap = mesh.lightmap();
        c.printf("        Lightmap: %s", lightmap.fileName());
        c.printf("            Lightmap with data: %s", yesNo(lightmap.hasImage()));
        if (lightmap.hasImage())
            c.printf("            width: %d, height: %d", lightmap.width(), lightmap.height());
    }
    c.printf("        Compiled: %s", yesNo(mesh.isCompiled()));
    c.printf("        Showed by parent scene: %s", yesNo(mesh.isShown()));
    if (full) {
        c.printf("        Dynamic lighting: %s", yesNo(mesh.hasFlags(Mesh::kDynamicLighting)));
        c.printf("        Lightmapping: %s", yesNo(mesh.hasFlags(Mesh::kLightmapping)));
        const bool front = mesh.hasFlags(Mesh::kFrontFaces);
        const bool back = mesh.hasFlags(Mesh::kBackFaces);
        // Reads from left to right: both flags give "front & back", one alone gives its own name,
        // neither gives "none".
        c.printf("        Rendered faces: %s", front && back ? "front & back" : front ? "front" : back ? "back" : "none");
    }
}

// The arguments of list: [mask] type [info]. With two, the second is either "info"
// (the first is then the type) or the type (the first is the mask); with three or
// more, "info" may stand second or third.
struct ListArguments {
    // Null stands for every name. Both pointers point into the words of the command line, so they
    // serve only while that command runs.
    const char* mask = nullptr;
    const char* type = nullptr;
    bool info = false;
};

// Needs at least one argument, because words[1] is read at once; list deals with the empty case
// before calling.
ListArguments parseListArguments(int argc, char** words)
{
    ListArguments a;
    a.type = words[1];
    if (argc == 2) {
        // "list meshes info" keeps "meshes" as the type and asks for details, with no mask. "list
        // box meshes" moves the type to the second word and takes "box" as the mask.
        if (std::strcmp(words[2], "info") == 0) {
            a.info = true;
        } else {
            a.mask = words[1];
            a.type = words[2];
        }
    } else if (argc >= 3) {
        // "list box meshes info" gives the mask "box", the type "meshes" and info on.
        a.mask = words[1];
        a.type = words[2];
        a.info = std::strcmp(words[2], "info") == 0 || std::strcmp(words[3], "info") == 0;
    }
    // Done last so that it covers both forms that take a mask; from here on only null means
    // "everything", and listScenes picks its heading by it.
    if (a.mask && std::strcmp(a.mask, "all") == 0)
        a.mask = nullptr;
    return a;
}

// T must be the class that the list really holds, since the cast is unchecked. The search stops at
// the first match.
template <typename T>
bool anyMatches(const ObjectList& list, const char* mask)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        if (matches(mask, static_cast<T*>(o)->name()))
            return true;
    }
    return false;
}

// The letters after a scene's name: o meshes, l lights, c cameras, m materials;
// with a mask, only the kinds with a matching name (none at all: the scene is left
// out, the empty result).
std::string sceneLetters(const Scene& scene, const char* mask)
{
    // The letters always come in the order o, l, c, m: a scene with meshes and cameras but no
    // lights or materials gives "oc".
    std::string letters;
    if (mask ? anyMatches<Mesh>(scene.meshes(), mask) : scene.meshes().count() > 0)
        letters += 'o';
    if (mask ? anyMatches<Light>(scene.lights(), mask) : scene.lights().count() > 0)
        letters += 'l';
    if (mask ? anyMatches<Camera>(scene.cameras(), mask) : scene.cameras().count() > 0)
        letters += 'c';
    if (mask ? anyMatches<Material>(scene.materials(), mask) : scene.materials().count() > 0)
        letters += 'm';
    return letters;
}

void listScenes(Console& c, const ListArguments& a)
{
    // The mask as typed appears in the heading; "all" has already become null and gets the general
    // one.
    if (a.mask)
        c.printf("Escenas que contienen un objeto '%s':", a.mask);
    else
        c.print("Escenas renderizadas:");
    int printed = 0;
    for (int i = 0; i < drawnSceneCount(c); i++) {
        const Scene& scene = drawnScene(c, i);
        const std::string letters = sceneLetters(scene, a.mask);
        // Only a mask leaves a scene out. Without one, a scene whose four lists are empty is still
        // printed, just without the parentheses.
        if (a.mask && letters.empty())
            continue;
        // The number is the scene's place among the drawn scenes, not a count of printed lines, so
        // it agrees with the numbers in the headings of listItems even when a mask skips some.
        if (letters.empty())
            c.printf("%d. %s", i + 1, scene.fileName());
        else
            c.printf("%d. %s (%s)", i + 1, scene.fileName(), letters.c_str());
        printed++;
        if (!a.info)
            continue;
        // The totals run over the whole mesh list: the mask decides which scenes appear, not which
        // of their meshes are counted.
        int polygons = 0, vertexes = 0;
        for (CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o)) {
            polygons += static_cast<Mesh*>(o)->faces().count();
            vertexes += static_cast<Mesh*>(o)->vertices().count();
        }
        c.printf("    Meshes: %d", scene.meshes().count());
        c.printf("        Total polygons: %d", polygons);
        c.printf("        Total vertexes: %d", vertexes);
        c.printf("    Lights: %d", scene.lights().count());
        c.printf("    Cameras: %d", scene.cameras().count());
        c.printf("    Materials: %d", scene.materials().count());
    }
    if (printed == 0)
        c.print("Ninguna");
}

// One kind of element that list names, scene by scene.
enum class ListKind { kMeshes, kHalos, kLights, kCameras, kMaterials };

// One row ties the word typed after list to the list to walk and the texts to print. header and
// item are printf formats, so their placeholders must agree in number and type with the arguments
// listItems passes.
struct ListType {
    const char* type;
    ListKind kind;
    const char* header;     // scene number, file name
    const char* item;       // position in its list, name
    // Printed under a scene's header when nothing matches; it is kept per row because the Spanish
    // word agrees in gender with the kind.
    const char* none;
};

// "scenes" is absent because list handles it before searching here. A new kind needs a row, an
// enumerator and a case in both itemsOf and nameOf, whose fallbacks would otherwise treat it as
// materials or as meshes.
const ListType kListTypes[] = {
    {"meshes", ListKind::kMeshes, "%d. Mallas en %s", "    %d) %s", "Ninguna"},
    {"halos", ListKind::kHalos, "%d. Halos en %s", "    %d) %s", "Ninguno"},
    {"lights", ListKind::kLights, "%d. Luces en %s", "      %d) %s", "Ninguna"},
    {"cameras", ListKind::kCameras, "%d. C\xe1maras en %s", "      %d) %s", "Ninguna"},
    {"materials", ListKind::kMaterials, "%d. Materiales en %s", "      %d) \"%s\", submaterials: %d", "Ninguno"},
};

// kMaterials leaves the switch for the final return, so that every path yields a list.
const ObjectList& itemsOf(const Scene& scene, ListKind kind)
{
    switch (kind) {
    case ListKind::kMeshes: return scene.meshes();
    case ListKind::kHalos: return scene.halos();
    case ListKind::kLights: return scene.lights();
    case ListKind::kCameras: return scene.cameras();
    case ListKind::kMaterials: break;
    }
    return scene.materials();
}

// The cast follows the kind, so kind must be the one that itemsOf was given for the list o comes
// from. Meshes and halos are both Mesh objects and share the final return.
const char* nameOf(CListObject* o, ListKind kind)
{
    switch (kind) {
    case ListKind::kLights: return static_cast<Light*>(o)->name();
    case ListKind::kCameras: return static_cast<Camera*>(o)->name();
    case ListKind::kMaterials: return static_cast<Material*>(o)->name();
    case ListKind::kMeshes:
    case ListKind::kHalos: break;
    }
    return static_cast<Mesh*>(o)->name();
}

// Items are numbered by their place in the scene's list, so a mask leaves gaps.
void listItems(Console& c, const ListType& row, const ListArguments& a)
{
    // Header and none text are printed for each scene, so a scene without matches still shows up;
    // with no drawn scene the command prints nothing.
    for (int i = 0; i < drawnSceneCount(c); i++) {
        const Scene& scene = drawnScene(c, i);
        c.printf(row.header, i + 1, scene.fileName());
        const ObjectList& items = itemsOf(scene, row.kind);
        int k = 0;
        int printed = 0;
        for (CListObject* o = items.head(); o; o = items.nextOf(o)) {
            // Counted before the mask test, which gives the position in the list: if only the
            // second and fifth names match, they are numbered 2 and 5. printed counts the matches
            // alone and decides on the none text.
            k++;
            const char* name = nameOf(o, row.kind);
            if (!matches(a.mask, name))
                continue;
            printed++;
            if (row.kind == ListKind::kMaterials) {
                // The material format has a third placeholder, for the submaterial count, so it
                // needs a call of its own. The continue also means that info adds nothing for
                // materials.
                c.printf(row.item, k, name, static_cast<Material*>(o)->submaterialCount());
                continue;
            }
            c.printf(row.item, k, name);
            // Lights and cameras have no detail lines, and the test also guards the cast to Mesh.
            // Halos get the short form.
            if (a.info && (row.kind == ListKind::kMeshes || row.kind == ListKind::kHalos))
                printMeshInfo(c, *static_cast<Mesh*>(o), row.kind == ListKind::kMeshes);
        }
        if (printed == 0)
            c.print(row.none);
    }
}

void list(Console& c, int argc, char** words)
{
    if (onlyAsksForHelp(argc, words)) {
        c.printHelp(words[0]);
        return;
    }
    if (argc == 0) {
        c.print(c.commandHelp(words[0]).at(1).c_str());        // the Formato line
        return;
    }
    // At least one argument is certain here, as parseListArguments requires.
    const ListArguments a = parseListArguments(argc, words);
    // Scenes are not items of a list inside a scene, so they have their own function and no row in
    // the table.
    if (std::strcmp(a.type, "scenes") == 0) {
        listScenes(c, a);
        return;
    }
    // The comparison is exact and respects case, so "Meshes" finds no row and ends at the message
    // below.
    for (const ListType& row : kListTypes) {
        if (std::strcmp(row.type, a.type) == 0) {
            listItems(c, row, a);
            return;
        }
    }
    c.printf("El tipo de elemento '%s' no existe", a.type);
}

}  // namespace

// [SECTION] Registration

void addShowCommand(Console& console) { console.addCommand("show", meshFlagCommand(MeshFlagMode::kDisplay, true), kShowHelp); }
void addHideCommand(Console& console) { console.addCommand("hide", meshFlagCommand(MeshFlagMode::kDisplay, false), kHideHelp); }
void addEnableCommand(Console& console) { console.addCommand("enable", meshFlagCommand(MeshFlagMode::kParameter, true), kEnableHelp); }
void addDisableCommand(Console& console) { console.addCommand("disable", meshFlagCommand(MeshFlagMode::kParameter, false), kDisableHelp); }
// list needs no captured settings, so the plain function serves as the handler, unlike the four
// commands above that share one factory.
void addListCommand(Console& console) { console.addCommand("list", &list, kListHelp); }

// Joins the five commands defined here with the four from console_commands. The sequence of calls
// is what sets the help order, so a new command belongs at its alphabetical place, before quit.
void registerSceneCommands(Console& console)
{
    // The order help lists them in: by name, quit last.
    console_commands::addAbout(console);
    console_commands::addClear(console);
    addDisableCommand(console);
    addEnableCommand(console);
    console_commands::addHelp(console);
    addHideCommand(console);
    addListCommand(console);
    addShowCommand(console);
    console_commands::addQuit(console);
}
