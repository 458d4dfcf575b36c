// SceneBuilder: what an importer may do to the scene it fills, and all it may do.
// Scene::load hands one to the importer it chooses by the file's magic; the importer
// adds what it reads, in file order, and the scene finishes the whole afterwards
// (parents by name, tracks, the current camera, compiled meshes).
//
// Ownership: everything added belongs to the scene from then on; the pointers
// returned stay valid until the scene is cleared. Threads: the loading thread only.
#pragma once

#include <memory>
#include <string>

class Camera;
class Colour;
class Light;
class Material;
class Mesh;
class Texture;

// The scene's frame range and rates, as its file gives them.
struct FrameSettings {
    int first = 0;
    int last = 0;
    int framesPerSecond = 0;
    int ticksPerFrame = 0;
};

class SceneBuilder {
public:
    virtual ~SceneBuilder() = default;

    // Inserted at position of the material list (appended when it is negative or
    // beyond the end).
    virtual Material* addMaterial(std::unique_ptr<Material> material, int position = -1) = 0;
    // The material at a position of the material list; null when there is none.
    virtual Material* material(int position) const = 0;
    virtual int materialCount() const = 0;
    // A plain mesh, appended to the mesh list. One without a parent is top-level
    // until the scene links parents by name; one added with its parent already set
    // (a child of a compiled mesh tree, added after its parent) stays that child.
    virtual Mesh* addMesh(std::unique_ptr<Mesh> mesh) = 0;
    virtual Mesh* addHalo(std::unique_ptr<Mesh> halo) = 0;
    virtual Camera* addCamera(std::unique_ptr<Camera> camera) = 0;
    virtual Light* addLight(std::unique_ptr<Light> light) = 0;
    // The parent a mesh names outside its name tags (the modeller's own hierarchy),
    // looked up by name when the scene links parents; a parent tag in the name wins.
    virtual void linkParent(Mesh& child, const std::string& parentName) = 0;

    virtual FrameSettings frameSettings() const = 0;
    virtual void setFrameSettings(const FrameSettings& settings) = 0;
    virtual void setAmbient(const Colour& colour) = 0;
    virtual void setBackground(const Colour& colour) = 0;

    // A texture the scene keeps alive for its materials (a stand-in for a bitmap that
    // did not load).
    virtual Texture* keepTexture(std::unique_ptr<Texture> texture) = 0;
    // Something the file did that the import let pass in a stated way ("file:line:
    // what"): the scene keeps these notes for whoever shows them (Scene::warnings).
    virtual void warn(const std::string& note) = 0;
};
