// LightSet: the lights of a scene, handed the OpenGL light numbers GL_LIGHT0 to
// GL_LIGHT7 in list order every frame.
//
// The set owns its lights. apply() needs a current GL context and the camera's view
// on the modelview matrix; lights after the eighth are not applied and every unused
// number is switched off.
#pragma once

#include "engine/core/object_list.h"
#include "engine/render/light.h"

#include <memory>

class LightSet {
public:
    static constexpr int kMaxAppliedLights = 8;

    LightSet() = default;
    LightSet(const LightSet&) = delete;
    LightSet& operator=(const LightSet&) = delete;
    virtual ~LightSet();       // destroys the lights; makes no GL call

    Light* add(std::unique_ptr<Light> light);       // appended; the set owns it
    ObjectList& lights() { return lights_; }
    const ObjectList& lights() const { return lights_; }
    int count() const { return lights_.count(); }

    void apply();
    // Reads GL_MAX_LIGHTS, then removes and destroys every light.
    void clear();
    int maxLights() const { return maxLights_; }     // as OpenGL reported it on the last clear

private:
    void destroyLights();

    int maxLights_ = 0;
    ObjectList lights_;
};
