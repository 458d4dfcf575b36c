// JPEG files written by the content tools (textures, baked lightmaps).
//
// The engine reads JPEGs through the archive (engine/render/texture.h); this is the
// other direction, for generators that write plain files at build time. Output is
// baseline, 4:2:0 or 4:4:4, with libjpeg's exact integer DCT, so the same pixels
// give the same bytes on every machine.
#pragma once

#include "engine/platform/png_image.h"

#include <string>

struct JpegWriteOptions {
    int quality = 90;                   // 1..100
    bool fullChroma = false;            // 4:4:4 instead of 4:2:0 (sharper colour edges)
};

// Writes the RGB channels of an image (alpha is dropped). False when the image is
// empty or the file cannot be written; a partial file is removed.
bool writeJpeg(const std::string& path, const RgbaImage& image, const JpegWriteOptions& options = {});
