// aseview: the scene viewer. Loads an ASE text or a compiled scene from the file
// system (a bitmap that does not load is shown as a checkerboard and named on
// stderr, the maps' UV offset, tiling and angle are applied, and cameras follow
// their sampled tracks; --strict loads, shows and saves exactly as the engine does,
// without these nor the headlight and framing below) and then
//   --info        prints one "name: count" line per collection,
//   --save OUT    writes the scene as a compiled scene file,
//   --png OUT     renders one frame at scene time T, headless, into a PNG,
// or, with none of these, plays the scene in a window (Tab opens the console,
// Space pauses, Escape quits). Exit status: 0 done, 1 the scene or an output failed,
// 2 bad usage.
#include "engine/core/key_listener.h"
#include "engine/math/scalar.h"
#include "engine/platform/native_window.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_commands.h"
#include "tools/support/tool_command_line.h"

#include <GL/gl.h>
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kMaxSize = 8192;      // pixels, either side of --size
// The checkerboard of missing bitmaps: 8 x 8 squares, magenta and dark grey.
constexpr int kCheckerSize = 64;
constexpr int kCheckerSquare = 8;
constexpr uint32_t kCheckerLight = 0xFFFF00FFu;     // opaque magenta (BGRA word)
constexpr uint32_t kCheckerDark = 0xFF303030u;

// [SECTION] Usage and information

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: aseview SCENE [--data DIR] [--strict] [--camera NAME] [--time T] [--size WxH] [--png OUT]\n"
                 "       aseview SCENE [--data DIR] [--strict] --info\n"
                 "       aseview SCENE [--data DIR] [--strict] --save OUT\n"
                 "\n"
                 "Loads SCENE (an ASE text or a compiled scene) and renders it at scene time T\n"
                 "(seconds, default 0) from the named camera (default: the scene's current one).\n"
                 "A scene without omni lights is lit from the eye; one without cameras is framed\n"
                 "(not with --strict).\n"
                 "Bitmaps may be JPEG (JFIF), PNG, BMP or TGA; one that cannot be found or decoded\n"
                 "is shown as a checkerboard and named once on stderr.\n"
                 "  --data DIR     directory of relative bitmap and lightmap names (default: the scene's)\n"
                 "  --strict       load, show and save as the engine does: a bitmap that does not\n"
                 "                 load fails the scene; no UV transforms, sampled camera tracks,\n"
                 "                 headlight or framing\n"
                 "  --camera NAME  camera to look through\n"
                 "  --time T       scene time in seconds\n"
                 "  --size WxH     picture or window size (default 640x480)\n"
                 "  --msaa N       samples a pixel, 0, 2, 4 or 8 (default 0; lowered to what the\n"
                 "                 driver offers): smooth edges\n"
                 "  --png OUT      render one frame headless into OUT\n"
                 "  --info         print the scene's counts, one per line\n"
                 "  --save OUT     write the scene as a compiled scene file\n"
                 "  --version      the program's version\n"
                 "  -h, --help     this text\n"
                 "Without --png, --info or --save the scene plays in a window: Tab opens the\n"
                 "console, Space pauses, Escape quits.\n");
}

int countSubmaterials(const Material& material)
{
    int count = material.submaterialCount();
    for (CListObject* o = material.submaterials().head(); o; o = material.submaterials().nextOf(o))
        count += countSubmaterials(*static_cast<Material*>(o));
    return count;
}

void printInfo(const Scene& scene)
{
    int submaterials = 0;
    for (CListObject* o = scene.materials().head(); o; o = scene.materials().nextOf(o))
        submaterials += countSubmaterials(*static_cast<Material*>(o));
    int volumes = 0, vertices = 0, faces = 0, texCoords = 0;
    for (const ObjectList* list : {&scene.meshes(), &scene.halos()}) {
        for (CListObject* o = list->head(); o; o = list->nextOf(o)) {
            const Mesh& mesh = *static_cast<Mesh*>(o);
            volumes += mesh.boundingVolume() != nullptr;
            vertices += mesh.vertices().count();
            faces += mesh.faces().count();
            texCoords += mesh.texCoords().count();
        }
    }
    std::printf("materials: %d\n", scene.materials().count());
    std::printf("submaterials: %d\n", submaterials);
    std::printf("meshes: %d\n", scene.meshes().count());
    std::printf("halos: %d\n", scene.halos().count());
    std::printf("bounding volumes: %d\n", volumes);
    std::printf("cameras: %d\n", scene.cameras().count());
    std::printf("lights: %d\n", scene.lights().count());
    std::printf("vertices: %d\n", vertices);
    std::printf("faces: %d\n", faces);
    std::printf("texture coordinates: %d\n", texCoords);
}

// [SECTION] Display helpers: headlight, framing, drawing, pause

// The engine lights with omni lights; a scene without one (the modeller's files
// often have none, or only directional lights whose cones miss) would draw black.
// The viewer then lights it from the eye, like the modeller's default light.
Light* addHeadlight(Scene& scene)
{
    for (CListObject* o = scene.lights().head(); o; o = scene.lights().nextOf(o)) {
        if (static_cast<Light*>(o)->spotCutoff() == Light::kOmniCutoff)
            return nullptr;
    }
    Light* light = scene.lightSet().add(std::make_unique<Light>());
    light->setName("aseview headlight");
    light->setAttenuation(Vector3(1.0f, 0.0f, 0.0f));
    light->setSpotCutoff(Light::kOmniCutoff);
    return light;
}

// A file without cameras gets the engine's default camera, which looks at the
// origin from 10 units away; the viewer instead frames every mesh from the front
// right, above (the modeller's z is up).
void frameDefaultCamera(Scene& scene)
{
    Camera* camera = scene.activeCamera();
    if (!camera || camera->name()[0] || scene.cameras().count() != 1)
        return;
    bool any = false;
    Vector3 low, high;
    for (const ObjectList* list : {&scene.meshes(), &scene.halos()}) {
        for (CListObject* o = list->head(); o; o = list->nextOf(o)) {
            const Mesh& mesh = *static_cast<Mesh*>(o);
            for (CListObject* v = mesh.vertices().head(); v; v = mesh.vertices().nextOf(v)) {
                const Vector3 p = *static_cast<Vector3*>(v) + mesh.restPosition();
                if (!any) {
                    low = high = p;
                    any = true;
                }
                low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
            }
        }
    }
    if (!any)
        return;
    const Vector3 centre = (low + high) * 0.5f;
    const float radius = std::max((high - low).length() * 0.5f, 0.01f);
    const float distance = radius / std::sin(camera->fieldOfView() * 0.5f * kmath::kRadiansPerDegree) * 1.05f;
    const Vector3 direction = Vector3(0.6f, -1.0f, 0.55f).normalized();
    camera->setNearClip(std::max(distance - radius * 1.5f, distance * 0.01f));
    camera->setFarClip(distance + radius * 2.0f);
    camera->setView(centre + direction * distance, centre, Vector3(0.0f, 0.0f, 1.0f));
    camera->storeInitial();
}

// The stand-in for a bitmap that does not load: a magenta checkerboard no real
// texture is mistaken for. The scene asks once per bitmap path, so each is named once.
std::unique_ptr<Texture> checkerboardFor(const TextureMiss& miss)
{
    if (miss.fileFound)
        std::fprintf(stderr, "%s:%d: bitmap %s not found, shown as a checkerboard (%s: %s)\n", miss.scenePath,
                     miss.line, miss.name, miss.path, miss.reason);
    else
        std::fprintf(stderr, "%s:%d: bitmap %s not found, shown as a checkerboard\n", miss.scenePath, miss.line,
                     miss.name);
    auto texture = std::make_unique<Texture>();
    if (!texture->createCheckerboard(kCheckerSize, kCheckerSquare, kCheckerLight, kCheckerDark))
        return nullptr;
    return texture;
}

void drawFrame(Scene& scene, Light* headlight)
{
    if (headlight && scene.activeCamera())
        headlight->setPosition(scene.activeCamera()->eye());
    const Colour& background = scene.background();
    glClearColor(background.r, background.g, background.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    scene.render();
}

// Space pauses and resumes the animation while the console is closed.
class PauseKey : public KeyListener {
public:
    explicit PauseKey(Scene& scene) : scene_(scene) {}
    void keyDown(uint32_t key, uint32_t flags) override
    {
        if (key != VK_SPACE)
            return;
        paused_ = !paused_;
        scene_.pause(paused_);
    }

private:
    Scene& scene_;
    bool paused_ = false;
};

// [SECTION] The command line

// What the command line asks for.
struct ViewerOptions {
    std::string scenePath;
    std::string data;               // texture directory; empty: the scene's own
    std::string cameraName;         // empty: the scene's current camera
    bool haveCamera = false;
    float time = 0.0f;              // scene seconds
    int width = 640, height = 480;
    std::string png;                // render one frame into this PNG
    std::string save;               // write the compiled scene here
    bool info = false;
    bool strict = false;            // the engine's load and picture, without the viewer's aids
    int samples = 0;                // multisampling (--msaa)

    bool headless() const { return info || !png.empty() || !save.empty(); }
    // Counting and saving read the scene only: no window and no GL context, so the
    // load records no display lists and uploads no textures.
    bool drawing() const { return !png.empty() || !headless(); }
};

// Scene seconds: a finite number, 0 or more, that a float holds.
bool parseSeconds(const char* text, float& seconds)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end || errno || !std::isfinite(value) || value < 0.0)
        return false;
    seconds = static_cast<float>(value);
    return std::isfinite(seconds);
}

// "WxH", each side from 1 to kMaxSize pixels, nothing after it.
bool parseSize(const char* text, int& width, int& height)
{
    char tail = 0;
    int w = 0, h = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > kMaxSize || h > kMaxSize)
        return false;
    width = w;
    height = h;
    return true;
}

// Parses the command line. Returns -1 to go on, otherwise the exit status (0 after
// --help, 2 after bad usage, with the reason on stderr).
int parseArguments(int argc, char** argv, ViewerOptions& o)
{
    enum { kData = 1000, kCamera, kTime, kSize, kPng, kInfo, kSave, kStrict, kMsaa };
    static const option options[] = {
        {"data", required_argument, nullptr, kData},   {"camera", required_argument, nullptr, kCamera},
        {"time", required_argument, nullptr, kTime},   {"size", required_argument, nullptr, kSize},
        {"png", required_argument, nullptr, kPng},     {"info", no_argument, nullptr, kInfo},
        {"save", required_argument, nullptr, kSave},   {"strict", no_argument, nullptr, kStrict},
        {"msaa", required_argument, nullptr, kMsaa},
        {"help", no_argument, nullptr, 'h'},  tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "h", options, nullptr)) != -1) {
        switch (c) {
        case kData:
            o.data = optarg;
            break;
        case kCamera:
            o.cameraName = optarg;
            o.haveCamera = true;
            break;
        case kTime:
            if (!parseSeconds(optarg, o.time))
                return tool::usageError("--time wants scene seconds, 0 or more, not \"%s\"", optarg);
            break;
        case kSize:
            if (!parseSize(optarg, o.width, o.height))
                return tool::usageError("--size wants WxH, each from 1 to %d, not \"%s\"", kMaxSize, optarg);
            break;
        case kPng:
            o.png = optarg;
            break;
        case kInfo:
            o.info = true;
            break;
        case kSave:
            o.save = optarg;
            break;
        case kStrict:
            o.strict = true;
            break;
        case kMsaa:
            if (std::strcmp(optarg, "0") && std::strcmp(optarg, "2") && std::strcmp(optarg, "4") && std::strcmp(optarg, "8"))
                return tool::usageError("--msaa wants 0, 2, 4 or 8 samples a pixel, not \"%s\"", optarg);
            o.samples = std::atoi(optarg);
            break;
        case 'h':
            usage(stdout);
            return 0;
        case tool::kVersionOption:
            return tool::printVersion();
        default:
            return tool::usageError();
        }
    }
    if (optind != argc - 1)
        return tool::usageError(optind >= argc ? "no scene file given" : "one scene file only");
    o.scenePath = argv[optind];
    return -1;
}

// [SECTION] Running

// Renders one frame at the asked time into the PNG; false when it cannot be written.
bool renderPicture(Scene& scene, Light* headlight, Viewport& viewport, const ViewerOptions& o)
{
    scene.play();
    scene.pause(true);
    scene.setClock(o.time);
    drawFrame(scene, headlight);       // animates the camera
    drawFrame(scene, headlight);       // the headlight now sits at its eye
    // Resolved first where the picture is multisampled.
    if (writePng(o.png, viewport.readPicture()))
        return true;
    std::fprintf(stderr, "aseview: %s: cannot write the picture\n", o.png.c_str());
    return false;
}

// Plays the scene in the window, looping, until the window closes.
void play(Scene& scene, Light* headlight, Viewport& viewport, const ViewerOptions& o)
{
    scene.setLoop(true);
    scene.play();
    scene.setClock(o.time);
    PauseKey pauseKey(scene);
    viewport.addKeyListener(&pauseKey);
    while (true) {
        drawFrame(scene, headlight);
        NativeWindow::pumpMessages();
        if (viewport.isQuitRequested())
            break;
        viewport.present();
    }
    viewport.removeKeyListener(&pauseKey);
}

// Loads the scene and does what the options ask. Returns the exit status.
int view(Viewport& viewport, const ViewerOptions& o)
{
    Scene scene;
    if (!o.data.empty())
        scene.setTextureDirectory(o.data.c_str());
    // --strict loads as the engine does and shows what it loaded, without the
    // viewer's aids.
    if (!o.strict) {
        scene.setUvTransforms(true);
        scene.setCameraSamples(true);
        scene.setTextureMissHandler(checkerboardFor);
    }
    const bool loaded = scene.load(o.scenePath.c_str());
    for (const std::string& note : scene.warnings())
        std::fprintf(stderr, "aseview: %s\n", note.c_str());
    if (!loaded) {
        std::fprintf(stderr, "aseview: %s\n", scene.lastError().c_str());
        return 1;
    }
    if (o.drawing()) {
        scene.setViewport(&viewport);
        registerSceneCommands(viewport.console());
    }
    if (o.haveCamera) {
        Camera* camera = scene.findCamera(o.cameraName.c_str());
        if (!camera) {
            std::fprintf(stderr, "aseview: %s: no camera named \"%s\"\n", o.scenePath.c_str(), o.cameraName.c_str());
            return 1;
        }
        scene.setActiveCamera(camera);
    }
    if (o.info)
        printInfo(scene);
    int status = 0;
    // Saved as loaded: the framing and the headlight below are for display only.
    if (!o.save.empty() && !scene.save(o.save.c_str())) {
        std::fprintf(stderr, "aseview: %s: cannot write the compiled scene\n", o.save.c_str());
        status = 1;
    }
    if (o.png.empty() && o.headless())
        return status;
    if (!o.haveCamera && !o.strict)
        frameDefaultCamera(scene);
    Light* headlight = o.strict ? nullptr : addHeadlight(scene);
    if (!o.png.empty() && !renderPicture(scene, headlight, viewport, o))
        status = 1;
    if (!o.headless())
        play(scene, headlight, viewport, o);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    tool::setProgramName(argv, "aseview");
    ViewerOptions options;
    const int usageStatus = parseArguments(argc, argv, options);
    if (usageStatus >= 0)
        return usageStatus;
    if (options.headless())
        setenv("SDL_VIDEODRIVER", "offscreen", 0);

    vfs_init(nullptr, VFS_PLAIN);
    // The window (hidden when headless) gives the GL context that textures and
    // display lists need, and the aspect ratio of the cameras.
    Viewport viewport("aseview");
    viewport.setSamples(options.samples);
    if (options.drawing() && !viewport.create(options.width, options.height, 32, 24, 0, false, !options.headless())) {
        std::fprintf(stderr, "aseview: cannot open a %dx%d OpenGL window\n", options.width, options.height);
        return 1;
    }
    const int status = view(viewport, options);
    viewport.close();
    vfs_shutdown();
    return status;
}
