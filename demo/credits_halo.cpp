#include "demo/credits_halo.h"

#include "engine/platform/font.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/text_mask.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The shadow's reach, in pixels of the classic pictures: fully dark this far from
// the letters (wider than the pixels just round them that a reader sees them
// against), then fading to nothing over the next kSoft.
constexpr float kCore = 4.5f;
constexpr float kSoft = 5.0f;

int powerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// One row or column of squared distances to the nearest lit pixel, in place, as the
// lower envelope of the parabolas rooted at its pixels (Felzenszwalb and
// Huttenlocher). Unlit pixels come in as a large finite value, so that no step
// divides infinities.
void distanceTransform1D(float* f, int n, int stride, std::vector<float>& d, std::vector<int>& v, std::vector<float>& z)
{
    const float kInf = std::numeric_limits<float>::infinity();
    d.resize(n), v.resize(n), z.resize(n + 1);
    auto meet = [&](int q, int p) {
        return ((f[q * stride] + static_cast<float>(q) * q) - (f[p * stride] + static_cast<float>(p) * p)) /
               (2.0f * (q - p));
    };
    int k = 0;
    v[0] = 0;
    z[0] = -kInf, z[1] = kInf;
    for (int q = 1; q < n; q++) {
        float s = meet(q, v[k]);
        while (s <= z[k])
            s = meet(q, v[--k]);
        k++;
        v[k] = q, z[k] = s, z[k + 1] = kInf;
    }
    k = 0;
    for (int q = 0; q < n; q++) {
        while (z[k + 1] < q)
            k++;
        const float dq = static_cast<float>(q - v[k]);
        d[q] = dq * dq + f[v[k] * stride];
    }
    for (int q = 0; q < n; q++)
        f[q * stride] = d[q];
}

// Squared distance of every pixel of the padded mask to its nearest lit pixel.
std::vector<float> squaredDistances(const TextMask& mask, int pad, int& width, int& height)
{
    width = mask.width + 2 * pad;
    height = mask.height + 2 * pad;
    const float kFar = 1e10f;
    std::vector<float> f(static_cast<size_t>(width) * height, kFar);
    for (int y = 0; y < mask.height; y++)
        for (int x = 0; x < mask.width; x++)
            if (mask.lit(x, y))
                f[static_cast<size_t>(y + pad) * width + (x + pad)] = 0.0f;
    std::vector<float> d;
    std::vector<int> v;
    std::vector<float> z;
    for (int x = 0; x < width; x++)
        distanceTransform1D(&f[x], height, width, d, v, z);
    for (int y = 0; y < height; y++)
        distanceTransform1D(&f[static_cast<size_t>(y) * width], width, 1, d, v, z);
    return f;
}

// The shadow's opacity at a pixel this far from the nearest lit one: none on the
// letters themselves (they keep the picture beneath them, which only adds to their
// light), full right round them, fading away further out.
float shadowAt(float distance, float scale)
{
    if (distance < 0.5f)
        return 0.0f;
    const float t = (distance / scale - kCore) / kSoft;
    if (t <= 0.0f)
        return 1.0f;
    if (t >= 1.0f)
        return 0.0f;
    return 1.0f - t * t * (3.0f - 2.0f * t);
}

}  // namespace

CreditsHalo::~CreditsHalo()
{
    release();
}

void CreditsHalo::release()
{
    // Without a context the textures went with it.
    if (glGetString(GL_VERSION)) {
        for (const LineShadow& line : lines_)
            if (line.texture)
                glDeleteTextures(1, &line.texture);
    }
    lines_.clear();
}

bool CreditsHalo::build(const Font& font, const char* const* lines, int count, float textScale)
{
    release();
    if (!glGetString(GL_VERSION) || count <= 0)
        return false;
    const float scale = std::max(0.25f, textScale);
    const int pad = static_cast<int>(std::ceil((kCore + kSoft) * scale)) + 1;
    std::vector<LineShadow> built(static_cast<size_t>(count));
    std::vector<uint8_t> texels;
    for (int i = 0; i < count; i++) {
        TextMask mask;
        if (!makeTextMask(font, lines[i], mask)) {
            for (const LineShadow& line : built)
                if (line.texture)
                    glDeleteTextures(1, &line.texture);
            return false;
        }
        if (mask.pixels.empty())
            continue;
        int width = 0, height = 0;
        const std::vector<float> distances = squaredDistances(mask, pad, width, height);
        // A texel a pixel, so that the letters' pixels stay clear of their shadow.
        const int texW = powerOfTwoAtLeast(width), texH = powerOfTwoAtLeast(height);
        texels.assign(static_cast<size_t>(texW) * texH, 0);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                texels[static_cast<size_t>(y) * texW + x] = static_cast<uint8_t>(
                    std::lround(shadowAt(std::sqrt(distances[static_cast<size_t>(y) * width + x]), scale) * 255.0f));
        LineShadow& line = built[static_cast<size_t>(i)];
        glGenTextures(1, &line.texture);
        glBindTexture(GL_TEXTURE_2D, line.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, texW, texH, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        line.left = -mask.penX - pad;
        line.bottom = -mask.penY - pad;
        line.width = width;
        line.height = height;
        line.u = static_cast<float>(width) / texW;
        line.v = static_cast<float>(height) / texH;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    lines_.swap(built);
    return true;
}

void CreditsHalo::draw(int index, float x, float y, float alpha, int width, int height) const
{
    if (index < 0 || index >= static_cast<int>(lines_.size()) || width <= 0 || height <= 0 || alpha <= 0.0f)
        return;
    const LineShadow& line = lines_[static_cast<size_t>(index)];
    if (!line.texture)
        return;
    // The pixel the letters' pen starts on, as the raster position places a bitmap
    // (the window position rounded down, a hair above exact pixel edges).
    const float kEdge = 1e-4f;
    const float penX = std::floor((x + 1.0f) * 0.5f * width + kEdge);
    const float penY = std::floor((y + 1.0f) * 0.5f * height + kEdge);
    const float x0 = penX + line.left, y0 = penY + line.bottom;
    const float x1 = x0 + line.width, y1 = y0 + line.height;

    // Pixel coordinates on the screen's matrices; the texture's binding and mode are
    // read and given back by hand (the overlay's scope keeps the rest).
    const OverlayScope overlay(OverlayScope::kScreenMatrices | OverlayScope::kNoDepthTest | OverlayScope::kNoCulling |
                               OverlayScope::kNoLighting | OverlayScope::kBlend);
    GLint binding = 0, mode = GL_MODULATE;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, line.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(0.0f, 0.0f, 0.0f, std::min(1.0f, alpha));
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f), glVertex2f(x0, y0);
    glTexCoord2f(line.u, 0.0f), glVertex2f(x1, y0);
    glTexCoord2f(line.u, line.v), glVertex2f(x1, y1);
    glTexCoord2f(0.0f, line.v), glVertex2f(x0, y1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}
