// SceneListener: told when a scene lets go of the objects others put into its lists.
//
// Effects may add objects of their own to a scene's lists (falling snow adds its
// flakes to the halo list); the scene only unlinks those in clear() and when it is
// destroyed. A listener hears of it and stops referring to the scene, so that the
// two can be destroyed in either order:
//
//     scene.addListener(this);        // after adding the objects
//     void sceneCleared(Scene&) override { scene_ = nullptr; }
//     ~Owner() { if (scene_) { unlink the objects; scene_->removeListener(this); } }
#pragma once

class Scene;

class SceneListener {
public:
    virtual ~SceneListener() = default;
    // The scene has unlinked everything it does not own and forgotten this listener.
    virtual void sceneCleared(Scene& scene) = 0;
};
