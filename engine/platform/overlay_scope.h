// OverlayScope: the GL state of one 2D overlay (a fade, the console's panel, a line
// of text, the credits), set up for the scope's life and given back at its end.
//
// The constructor saves what the chosen set-up changes and sets it up; the destructor
// restores it, so that the state after an overlay is the state before it: the
// enables, the current colour and raster position, the blend factors with
// kBlend, the list base with kListBase, both matrices with kScreenMatrices. The one
// exception is the matrix mode: with kScreenMatrices the modelview matrix is
// selected afterwards, as every caller has it (the projection matrix is the last
// one popped). Scopes nest (the console's panel holds its lines of text).
//
// With kScreenMatrices coordinates are normalised device coordinates (x right, y
// up, -1 to 1); kFrontDepth puts z = 0 at the front of the depth range, where text
// raster positions lie. Main (GL) thread only.
#pragma once

class OverlayScope {
public:
    enum Setup : unsigned {
        kScreenMatrices = 1u << 0,      // modelview and projection pushed and set to identity
        kFrontDepth = 1u << 1,          // with kScreenMatrices: projection moved to z - 1
        kNoTexture = 1u << 2,           // GL_TEXTURE_2D off
        kNoDepthTest = 1u << 3,
        kNoCulling = 1u << 4,
        kNoLighting = 1u << 5,
        kBlend = 1u << 6,               // blending on with (source alpha, one minus source alpha)
        kListBase = 1u << 7,            // the display-list base saved (text sets its own)
        kNoFog = 1u << 8,
        kFilled = 1u << 9,              // polygons filled on both sides (the wireframe aid off)
    };
    // A flat panel over the picture: blended, nothing of the 3D state in the way.
    static constexpr unsigned kPanel = kScreenMatrices | kNoTexture | kNoDepthTest | kNoCulling | kNoLighting | kBlend;
    // Bitmap text at a raster position given in normalised device coordinates.
    static constexpr unsigned kText = kScreenMatrices | kFrontDepth | kNoLighting | kListBase;

    explicit OverlayScope(unsigned setup);
    ~OverlayScope();
    OverlayScope(const OverlayScope&) = delete;
    OverlayScope& operator=(const OverlayScope&) = delete;

private:
    unsigned setup_;
};
