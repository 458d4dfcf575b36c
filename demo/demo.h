// Demo: the production. Owns its output viewport, its clock and all its content,
// and is driven by the main loop through Application.
#pragma once

#include "demo/application.h"
#include "engine/core/timer.h"
#include "engine/platform/music.h"

class Viewport;

class Demo : public Application {
public:
    static constexpr const char* kMusicFile = "sound\\yvo.it";
    static constexpr const char* kTitle = "Kelvane - New Year 2027 - the Kelvane team - Kelvane engine 1.0";

    Demo();
    ~Demo() override;

    bool loadStep(int step) override;
    void start() override;
    void frame() override;
    void stop() override;
    void unload() override;
    Viewport* mainViewport() const override { return viewport; }
    float clock() const override { return demoTime; }
    void seek(float seconds) override;

    Timer timer;
    float demoTime = 0.0f;              // seconds since start()
    Music music;                        // the tracker module, "sound\yvo.it"
    Viewport* viewport = nullptr;       // owned; null when its allocation failed
};
