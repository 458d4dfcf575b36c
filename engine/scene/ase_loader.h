// Scene::AseLoader: the state of one ASE read and the key handlers that build the
// scene from it, one file per key table:
//
//   scene_ase.cpp            the load sequence, the reader entry points, the dispatch
//                            and the scene settings
//   scene_ase_materials.cpp  materials and submaterials
//   scene_ase_geometry.cpp   geometry objects: transform, vertices, faces, texture
//                            coordinates, normals, name tags
//   scene_ase_lists.cpp      the list blocks of a mesh read whole, on two threads
//                            when they are large
//   scene_ase_nodes.cpp      cameras and lights
//   scene_ase_animation.cpp  position and rotation keys of every object
//
// Private to the scene folder. A nested class of Scene: the handlers fill the
// scene's own lists. Every handler answers false to abort the load, after
// Scene::fail has recorded why.
#pragma once

#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/platform/helper_thread.h"
#include "engine/platform/page_arena.h"
#include "engine/platform/vfs_folder.h"
#include "engine/render/mesh.h"
#include "engine/scene/ase_keys.h"
#include "engine/scene/ase_reader.h"
#include "engine/scene/scene.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class Camera;
class Face;
class Light;
class Material;
class SceneNode;

struct Scene::AseLoader {
    AseLoader(Scene& owner, size_t size)
        : scene(owner), reader(&Scene::readerCallback, &owner), textSize(size), lightmapFolder(owner.textureDirectory())
    {
    }

    // Dispatch (scene_ase.cpp): applies one key of a known row (null: a key no table
    // lists, ignored).
    bool applyKey(const ase::KeyRow* row, const char* path, int tokenCount, const char* const* t);
    bool keySceneSetting(ase::KeyId id, const char* const* t);

    // Materials (scene_ase_materials.cpp).
    bool keyMaterial(ase::KeyId id, bool submaterial, const char* const* t);
    bool keyBitmap(Material* m, const char* name);
    void keyMapTransform(Material* m, ase::KeyId id, float value);

    // Geometry (scene_ase_geometry.cpp).
    bool keyGeometry(ase::KeyId id, int n, const char* const* t);
    bool keyGeometryObject();
    bool keyNodeName(const char* name);
    bool keyCount(ase::KeyId id, const char* const* t);
    bool keyWireframeColour(const char* const* t);
    bool keyFace(const char* const* t);
    // The list lines of a mesh, from their values (the tokens' readings).
    bool vertexLine(int number, const Vector3& position);
    bool texCoordLine(int number, float u, float v, float w);
    bool faceLine(int number, const int corners[3]);
    bool materialIdLine(int id);
    bool texFaceLine(int index, int a, int b, int c);
    bool normalLine(ase::KeyId id, int index, float x, float y, float z);     // the file's normal
    // The list lines read straight from the text (AseReader::Shortcut): a line whose
    // tokens are plain numbers where numbers are read is applied here; any other is
    // left to the tokens. False: not taken.
    bool shortcut(const ase::KeyRow* row, const char* tokens, const char** end);
    // The lines of a mesh's list block read in one loop (AseReader::BlockShortcut):
    // from the block's first line up to the first that is not a plain list line.
    const char* listBlock(const char* path, int pathLength, const char* block, const char** last);
    // One list line's values, read from its tokens without acting on them (false: not
    // plain numbers where numbers are read), and then applied.
    struct ListLine {
        int number = 0;                 // the entry's number, or a sample's time
        int corners[3] = {};
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float angle = 0.0f;             // a rotation sample's
    };
    static bool readListLine(ase::KeyId id, const char* tokens, ListLine* line, const char** end);
    bool applyListLine(ase::KeyId id, const ListLine& line);
    struct TakenLine {
        const char* key = nullptr;      // its "*"
        ase::KeyId id = ase::kVertex;
        ListLine values;
    };
    class ListBlockReader;
    // A list block cut into slices of lines, which the helper thread and this one read
    // (scene_ase_lists.cpp). Reading has no effect on the scene: the helper reads
    // ahead of this thread, and this one applies what was read, in order.
    //
    // Slice k starts at the first key k slices' worth of bytes into the block. Where
    // the block ends is learnt as it is read: the reader of the slice that holds the
    // block's "}" stops there and says so, and slices after it are then not read (one
    // begun meanwhile is given up). Nothing reads the block twice to find its end.
    //
    // A slice's lines wait in one of kSlots slots until they are applied: the readers
    // run at most kSlots slices ahead of the applying, and the slots are reused, so
    // that the lines held cost no fresh memory. A slot's state: free; claimed by the
    // thread reading a slice into it; read; or taken over (the loading thread gave up
    // waiting and read the slice itself, and the slot is free once its late reader
    // has left it).
    struct SlicedBlock {
        enum SliceState : int { kFree, kClaimed, kRead, kTakenOver };
        // A line as a slice keeps it, in 20 bytes: the lines cross from the reading
        // core to the applying one, and fewer bytes cross faster.
        struct SliceLine {
            uint32_t keyAndId;              // the key's offset from the slice's start, then the id's byte
            int32_t number;
            union {
                int32_t corners[3];
                float xyz[3];
            };

            // A line read in the slice starting at begin (its key within 2^24 bytes).
            SliceLine(const TakenLine& line, const char* begin);
            ase::KeyId id() const { return static_cast<ase::KeyId>(keyAndId & 0xffu); }
            const char* key(const char* begin) const { return begin + (keyAndId >> 8); }
            ListLine values() const;
        };
        struct Slice {
            std::vector<SliceLine> lines;
            const char* begin = nullptr;    // where the slice starts
            const char* end = nullptr;      // where the next slice starts
            const char* stop = nullptr;     // where reading stopped: at end when all was taken
            // Apart from the lines' bookkeeping, which its reader writes line by line
            // while the loading thread may be watching the state.
            alignas(64) std::atomic<int> state{kFree};
        };
        static constexpr int kSlots = 4;
        static constexpr int kUnknown = INT_MAX;
        std::string_view path;              // the path it is read under (a constant's text)
        const char* start = nullptr;        // after the block's "{"
        const char* textEnd = nullptr;      // the text's NUL
        Slice slots[kSlots];
        // The slices the block has at most (kUnknown until a reader reached its end),
        // and its end: the lowest "}" (or NUL) a reader stopped at, null until then.
        alignas(64) std::atomic<int> count{kUnknown};
        std::atomic<const char*> close{nullptr};
        alignas(64) std::atomic<int> next{0};       // the first slice nobody has claimed
        alignas(64) std::atomic<int> applied{0};    // slices applied so far
        std::atomic<bool> passed{false};            // the loading thread is done with it

        void setUp(std::string_view path, const char* start, const char* textEnd);
        Slice& slot(int index) { return slots[index % kSlots]; }
        const char* sliceStart(int index) const;
        void read(int index, Slice& into);
        // Slice index stopped at end, the block's "}" (or the text's end): no slice after
        // it belongs to the block.
        void noteEnd(int index, const char* end);
        // Claims the next slice, when its slot is free, and reads it into the slot;
        // false when there was none to claim.
        bool readNext();
        // Claims slice index for the caller alone (it is not read into a slot): true
        // when it was the next to claim.
        bool claim(int index);
    };
    // Slice index of the block, read: from its slot once a reader has filled it, or
    // read here (into stolenSlice) when no one else will in time.
    const SlicedBlock::Slice& sliceToApply(SlicedBlock& block, int index);
    // The helper thread: from its start it looks ahead of the loading thread for the
    // list blocks of meshes and reads them, up to kBlocks blocks ahead. Once the text
    // is read it can share other work (the finishing of the meshes).
    class SliceHelper {
    public:
        SliceHelper(const char* text, size_t size);
        ~SliceHelper();                     // stops once it has left the text
        SliceHelper(const SliceHelper&) = delete;
        SliceHelper& operator=(const SliceHelper&) = delete;
        // The block the helper found at start (after its "{") under path, or null (it
        // has not found it, or not yet): blocks found before start are passed. Once
        // applied, the block is given back with done().
        SlicedBlock* take(const char* start, std::string_view path);
        void done(SlicedBlock* block);
        // Returns once the helper has left the text (which may then go); it stays for
        // other work.
        void leaveText();
        // Runs work on this thread and on the helper at once, and returns when both
        // have returned from it (or the helper never started it): work shares out its
        // own items, so that either thread stops when none is left.
        void together(const std::function<void()>& work);
        // No more work will come: the helper ends (it is joined on destruction), its
        // exit overlapping this thread's last steps.
        void dismiss();

    private:
        // Far enough ahead for the helper to read on while this thread does the rest
        // of a mesh; farther only spends memory and cache on lines read long before
        // they are applied (16 or 48 blocks loaded the 16,500-face file 0.5 and 1 ms
        // slower than 8).
        static constexpr int kBlocks = 8;
        void run();
        void readAhead();
        // Moves taken_ on, waking the helper if it sleeps for want of work.
        void passOn(int taken);
        // The next list block from `from` on: its start (after the "{") and the path
        // it is read under; null when the text holds no more.
        const char* findBlock(const char* from, std::string_view* path) const;
        // Where to look for the block after the newest one found: after its end, found
        // the long way if no reader has reached it yet. Null when it has no end.
        const char* afterNewest(int found);

        const char* text_;
        const char* end_;                           // the text's NUL
        std::unique_ptr<SlicedBlock> blocks_[kBlocks];
        alignas(64) std::atomic<int> found_{0};     // blocks found so far (block k in blocks_[k % kBlocks])
        alignas(64) std::atomic<int> taken_{0};     // blocks the loading thread has passed or applied
        std::atomic<const char*> reached_{nullptr}; // where the loading thread has reached
        std::atomic<bool> idle_{false};             // the helper sleeps until taken_ moves
        std::atomic<bool> leave_{false};
        std::atomic<bool> left_{false};
        std::atomic<const std::function<void()>*> task_{nullptr};
        std::atomic<bool> taskDone_{false};
        std::atomic<bool> stop_{false};
        std::mutex mutex_;
        std::condition_variable wake_;
        std::unique_ptr<HelperThread> thread_;     // last: started once the rest is set up
    };
    // Once the text is read: returns when the helper has left it (the text may go),
    // the helper staying for other work.
    void leaveBlocks();
    void flushMesh();
    void newMesh(Mesh* m);

    // Cameras and lights (scene_ase_nodes.cpp).
    bool keyCamera(ase::KeyId id, int n, const char* const* t);
    bool keyLight(ase::KeyId id, int n, const char* const* t);
    // The node rotation of a camera or light comes as two keys, axis and angle, in
    // either order: the first is held, the second completes the pair. True, with the
    // pair, once both are known.
    bool pairRotation(bool axisKey, const char* const* t, Vector3& axis, float& angle);

    // Animation keys of any object (scene_ase_animation.cpp).
    bool keyAnimation(SceneNode* node, ase::KeyId id, const char* const* t);
    // A sampled track's key: a position (kGeomPosSample, kCameraPosSample) or an axis
    // and angle (kGeomRotSample, kCameraRotSample) at a time in ticks.
    void addSample(SceneNode* node, ase::KeyId id, int time, const Vector3& value, float angle);

    Scene& scene;
    AseReader reader;
    size_t textSize = 0;                    // bytes of the text: bounds every count
    VfsFolder lightmapFolder;               // the texture directory, where lightmaps are looked for
    SlicedBlock::Slice stolenSlice;         // a slice read here while the helper was held up
    std::unique_ptr<SliceHelper> helper;    // reads list blocks ahead of this thread (null: none)
    std::shared_ptr<PageArena> storageArena;    // the meshes' storage, while it has room (null: none)
    std::unique_ptr<Mesh> pending;          // the object being read until it joins the mesh list
    const ase::KeyRow* lastRow = nullptr;   // the table row of the previous key (null: none)
    bool lastRowValid = false;

    // Materials.
    Material* material = nullptr;           // owned by the scene
    Material* submaterial = nullptr;        // owned by its material

    // The geometry object being read (the pending one, or null).
    Mesh* mesh = nullptr;
    Face* face = nullptr;                   // the last face read or given a normal
    int vertexCounter = 0;
    int faceCounter = 0;
    int texCoordCounter = 0;
    bool vertexCountSeen = false;           // each count key once per mesh
    bool faceCountSeen = false;
    bool texCoordCountSeen = false;
    // Normal rotation of the current mesh, rebuilt when its rest rotation changes.
    bool normalMatrixValid = false;
    Matrix4 normalMatrix;

    // Cameras and lights (owned by the scene).
    Camera* camera = nullptr;
    Light* light = nullptr;
    bool cameraTarget = false;              // the node transform being read is the target's
    bool cameraTargetTrack = false;         // the animation being read is the target's
    bool lightTarget = false;
    bool lightPositionSeen = false;
    bool lightOwnPosition = false;
    bool heldTargetSet = false;
    bool rotationHalfSeen = false;
    float heldAngle = 0.0f;                 // radians, negated
    Vector3 heldAxis;
    Vector3 heldTarget;
};
