// Scene: one 3D scene with its materials, meshes, halos, cameras and lights, the
// scene-wide settings of its file (colours, frame range, frame rate), the current
// camera and the clock of its keyframe animation.
//
//     Scene scene;
//     if (!scene.load("gfx\\scene.ase")) report(scene.lastError());
//     scene.setViewport(viewport);
//     scene.play();
//     every frame: scene.render();
//
// load() recognises the file by its magic and has the matching importer read it
// (AseImporter for an ASE text, CompiledSceneReader for a compiled scene file)
// through a SceneBuilder, then finishes the scene: parents linked, tracks prepared, a
// current camera, initial poses stored, meshes compiled, rewound. save() writes the
// compiled form (CompiledSceneWriter). render() (scene_render.cpp) advances the
// clock, animates, culls and draws.
//
// Ownership: the scene owns its materials, cameras and lights, and the meshes and
// halos whose owns-geometry byte is set (the loader sets it on everything it
// creates); objects that effects add themselves are only unlinked by clear(), which
// then tells the scene's listeners (SceneListener) so that their owners let go too.
//
// Threads: everything runs on the render (GL) thread except findCamera(),
// setActiveCamera(), clock() and playCount(), which the camera script calls from its
// own thread. The clock, the play count and the current camera are atomics; a camera
// made current from another thread is applied by the next render().
#pragma once

#include "engine/core/object_list.h"
#include "engine/core/timer.h"
#include "engine/math/colour.h"
#include "engine/render/light_set.h"
#include "engine/scene/load_error.h"
#include "engine/scene/texture_miss.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class AseImporter;
class Camera;
class Material;
class Mesh;
class SceneListener;
class SceneNode;
class Texture;
class Viewport;

class Scene {
public:
    static constexpr const char* kCompiledMagic = "Q7X[3d]";      // 7 bytes, no terminator
    static constexpr const char* kAseMagic = "*3DSMAX_ASCIIEXPORT";  // 19 bytes
    static constexpr int kDefaultFlags = 7;

    Scene();
    virtual ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Loading and saving. load() answers false when the file cannot be read, is
    // neither format or is broken; lastError() then names the file (and the line of
    // an ASE text). What was read before a failure stays in the scene, unfinished.
    // Input the load let pass in a stated way (an ASE text that ends inside a block,
    // or at a NUL byte) is noted in warnings(), one "file:line: what" each, until the
    // next load.
    bool load(const char* path);
    bool save(const char* path) const;
    static bool isCompiledScene(const char* path);
    const std::string& lastError() const { return error_.text(); }
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Relative bitmap and lightmap names are looked up in this directory instead of
    // the scene file's own (a missing final separator is added); null or "" restores
    // the scene file's.
    void setTextureDirectory(const char* directory);
    // Where relative bitmap and lightmap names are looked up, ending with its separator
    // (empty: the working directory).
    const std::string& textureDirectory() const { return hasTextureDirectory_ ? textureDirectory_ : directory_; }
    // Load options of ASE texts (a compiled scene stores what they gave):
    // - Without a texture-miss handler (the default) a diffuse bitmap that does not
    //   load fails the load. With one, the handler is asked once per bitmap path and
    //   load for a texture to show instead; the scene names it after that path, keeps
    //   it until the next load or its end, and the load goes on.
    // - UV transforms (off by default): the offset, tiling and angle keys of a
    //   diffuse map become the material's UvTransform; off, they are ignored.
    void setTextureMissHandler(TextureMissHandler handler) { textureMiss_ = std::move(handler); }
    void setUvTransforms(bool on) { uvTransforms_ = on; }
    bool usesUvTransforms() const { return uvTransforms_; }
    // - Sampled camera tracks (off by default): a camera's *CONTROL_POS_TRACK and
    //   *CONTROL_ROT_TRACK samples animate it as the modeller's keys do, and the
    //   tracks of its target are kept off the camera; off, samples are ignored.
    void setCameraSamples(bool on) { cameraSamples_ = on; }

    // The ASE reader's steps, forwarded to the importer while load() reads a text:
    // readAse reads a whole file; parseBlock reads one level of keys of the text
    // being read; handleKey applies one key (outside a read a listed key fails).
    bool readAse(const char* path);
    bool parseBlock(const char* text, int pathLength, const char** rest);
    bool handleKey(const char* path, int tokenCount, const char* const* tokens);

    // Rendering (scene_render.cpp).
    void render();

    // Lookups. None of them moves a list's cursor.
    Mesh* findMesh(const char* name) const;          // effective name (before "[", trimmed)
    Camera* findCamera(const char* name) const;      // exact; safe from the script thread
    Material* findMaterial(const char* name) const;  // exact
    const char* fileName() const { return filePath_.empty() ? "no file" : filePath_.c_str(); }
    static bool nodeNameMatches(const char* storedName, const char* name);

    // Camera and viewport.
    void setActiveCamera(Camera* camera);            // safe from the script thread
    Camera* activeCamera() const { return currentCamera_.load(std::memory_order_acquire); }
    // Render thread: makes the current camera the active one (the previous one
    // inactive, the scene's viewport given to it) and loads its matrices.
    bool applyCamera();
    void setViewport(Viewport* viewport);
    Viewport* viewport() const { return viewport_; }

    // Flags and mesh maintenance.
    void setFlags(int bits, bool on);
    bool hasFlags(int bits) const { return (flags_ & bits) != 0; }
    int flags() const { return flags_; }
    void compileMeshes();
    void linkParents();

    // Playback.
    void play();
    void stop();
    void rewind();
    // Holds the clock where it is (nodes stay animated); resuming measures from now.
    void pause(bool on);
    // A playing scene as if it had played `seconds` since play() at the time source's
    // seek step (rewinding where a looping scene would); the nodes take their poses at
    // the next render. A scene that is not playing keeps its clock.
    void seek(float seconds);
    void setLoop(bool on) { loop_ = on; }
    bool isLooping() const { return loop_; }
    bool isPlaying() const { return playing_; }
    bool isReverse() const { return reverse_; }
    void setReverse(bool on) { reverse_ = on; }
    float clock() const { return clock_.load(std::memory_order_acquire); }    // seconds
    void setClock(float seconds) { clock_.store(seconds, std::memory_order_release); }
    int playCount() const { return playCount_.load(std::memory_order_acquire); }

    // Unlinks and destroys what the scene holds, then tells the listeners and
    // forgets them. Also run by the destructor.
    void clear();
    // Listeners are not owned; each is told once, at the next clear().
    void addListener(SceneListener* listener);
    void removeListener(SceneListener* listener);

    // Collections. The mesh list holds every plain mesh in file order; the render
    // list the top-level ones (link slot 1); halos and bounding volumes are not in
    // the mesh list once the scene is finished.
    ObjectList& meshes() { return meshes_; }
    const ObjectList& meshes() const { return meshes_; }
    ObjectList& renderList() { return renderList_; }
    const ObjectList& renderList() const { return renderList_; }
    ObjectList& halos() { return halos_; }
    const ObjectList& halos() const { return halos_; }
    ObjectList& cameras() { return cameras_; }
    const ObjectList& cameras() const { return cameras_; }
    ObjectList& materials() { return materials_; }
    const ObjectList& materials() const { return materials_; }
    ObjectList& lights() { return lightSet_.lights(); }
    const ObjectList& lights() const { return lightSet_.lights(); }
    LightSet& lightSet() { return lightSet_; }
    ObjectList& nodeCollections() { return nodeLists_; }

    // Scene-wide settings of the file.
    const Colour& ambient() const { return ambient_; }
    void setAmbient(const Colour& c) { ambient_ = c; }
    const Colour& background() const { return background_; }
    void setBackground(const Colour& c) { background_ = c; }
    int firstFrame() const { return firstFrame_; }
    int lastFrame() const { return lastFrame_; }
    int framesPerSecond() const { return framesPerSecond_; }
    int ticksPerFrame() const { return ticksPerFrame_; }
    void setFrameSettings(int first, int last, int framesPerSecond, int ticksPerFrame);
    const std::string& directory() const { return directory_; }

private:
    class Builder;                  // the SceneBuilder an importer fills the scene through (scene_load.cpp)

    void advanceClock(float dt);    // the clock's step of render(): forward or back, wrapping when looping
    // A directory with its "." components dropped ("./" and "a/./b/" become "" and
    // "a/b/"), so that "x.ase" and "./x.ase" look up their bitmaps alike.
    static std::string withoutDotComponents(const std::string& directory);
    void destroyMeshes(ObjectList& list);
    void visitNodes(void (*visit)(SceneNode&));
    bool onRenderThread() const;

    // The steps every load ends with (scene_load.cpp).
    bool prepareAnimation();        // tracks in seconds; false when the file gives no rates
    void ensureCamera();            // a default camera when the file has none; the first is current
    void settle();                  // initial poses stored, meshes compiled, clock rewound

    ObjectList nodeLists_;          // mesh, camera, light and halo lists, in this order
    int flags_ = kDefaultFlags;
    std::string directory_;         // of the loaded file, with its last separator
    std::string textureDirectory_;  // overrides directory_ for bitmaps when hasTextureDirectory_
    bool hasTextureDirectory_ = false;
    TextureMissHandler textureMiss_;
    bool uvTransforms_ = false;
    bool cameraSamples_ = false;
    std::vector<std::unique_ptr<Texture>> standIns_;   // shown for bitmaps that did not load
    // Parents an importer names outside the name tags, kept until the parents are
    // linked.
    std::unordered_map<const Mesh*, std::string> nodeParents_;
    std::atomic<int> playCount_{0};
    std::atomic<float> clock_{0.0f};
    bool playing_ = false;
    bool reverse_ = false;
    int firstFrame_ = 0;
    int lastFrame_ = 0;
    int framesPerSecond_ = 0;
    int ticksPerFrame_ = 0;
    Timer timer_;
    ObjectList halos_;              // slot 0
    LightSet lightSet_;             // owns the lights
    Colour ambient_{1.0f, 1.0f, 1.0f, 1.0f};
    Colour background_{1.0f, 1.0f, 1.0f, 1.0f};
    Viewport* viewport_ = nullptr;              // not owned
    std::atomic<Camera*> currentCamera_{nullptr};
    Camera* appliedCamera_ = nullptr;           // the camera whose active byte is set (render thread)
    ObjectList cameras_;            // owned, slot 0
    ObjectList meshes_;             // slot 0
    ObjectList renderList_;         // slot 1
    ObjectList materials_;          // owned, slot 0
    bool loop_ = false;
    std::string filePath_;
    LoadError error_;
    std::vector<std::string> warnings_;
    std::atomic<std::thread::id> renderThread_;   // the thread that loads and renders (GL)
    AseImporter* reading_ = nullptr;               // the importer of the ASE text being read (readAse)
    std::vector<SceneListener*> listeners_;        // not owned
};
