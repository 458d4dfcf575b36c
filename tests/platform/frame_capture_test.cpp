// Frames read back one behind, on the capture's own thread: every kept frame reaches
// the sink, in order and as drawn (multisampled or not), frames not kept do not, and a
// screenshot taken meanwhile is the frame being presented.
#include "engine/platform/frame_capture.h"
#include "engine/platform/png_image.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 48;

// Keeps the colour of the first pixel of each frame it is given.
class ColourSink : public FrameCapture::Sink {
public:
    uint8_t* frameBuffer() override
    {
        buffer_.assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
        return buffer_.data();
    }
    void frameRead() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reds_.push_back(buffer_[0]);
        uniform_ = uniform_ && buffer_[0] == buffer_[buffer_.size() - 4];
    }
    std::vector<int> reds() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return reds_;
    }
    bool uniform() const { return uniform_; }

private:
    std::vector<uint8_t> buffer_;
    mutable std::mutex mutex_;
    std::vector<int> reds_;
    bool uniform_ = true;
};

// Frame k is cleared to red 20 * k.
void drawFrame(int k)
{
    glClearColor(static_cast<float>(20 * k) / 255.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace

TEST(FrameCapture, KeptFramesReachTheSinkInOrder)
{
    for (const int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        ColourSink sink;
        Viewport viewport("capture");
        viewport.setSamples(samples);
        viewport.setCaptureSink(&sink);
        ASSERT_TRUE(viewport.create(kWidth, kHeight, 32, false, false));
        ASSERT_TRUE(viewport.isCapturing()) << "no capture on this driver";
        EXPECT_EQ(viewport.samples(), samples);
        int shotRed = -1;
        for (int k = 0; k < 9; k++) {
            drawFrame(k);
            viewport.setPresentHook([&](Viewport& v) {
                if (k % 2)
                    v.keepFrame();      // the odd frames are recorded
                if (k == 5)
                    shotRed = v.readPicture().pixels[0];
            });
            viewport.present();
        }
        viewport.close();               // delivers the frames still being read
        EXPECT_EQ(sink.reds(), (std::vector<int>{20, 60, 100, 140}));
        EXPECT_TRUE(sink.uniform());
        EXPECT_EQ(shotRed, 100);
        EXPECT_EQ(viewport.captureStats().frames, 4);
    }
}
