// From baked irradiance to the bytes of a lightmap image.
//
// The engine's lightmap pass multiplies the material's texture by the lightmap
// (texture unit 1 in modulate mode), so a lightmap byte of 255 shows the material's
// own colour and lower values darken it; nothing can brighten it. Irradiance times
// the exposure is therefore 1 for a fully lit surface; it stays linear up to the
// knee and then bends smoothly toward 1, so that the bright pools under the lamps
// keep a gradient instead of a flat clipped disc. The texture's values are display
// values (gamma-encoded), and a display value times r shows light scaled by
// r^gamma: the linear ratio is raised to 1 / gamma, which keeps a shadow that gets a
// tenth of the light at a readable third of the brightness instead of near black.
//
// Where the engine's lit pass already shows part of that (the map's underlay), the
// lightmap holds only the rest: the two passes add up to the tone-mapped light, or to
// the lit pass alone where that is brighter (a shadow cannot darken the lit pass).
#pragma once

#include "engine/platform/jpeg_image.h"
#include "engine/platform/png_image.h"
#include "tools/lightbake/irradiance_map.h"

#include <string>

namespace lightbake {

struct ToneMapping {
    float exposure = 1.0f;              // irradiance 1 / exposure shows the material's full colour
    float knee = 0.8f;                  // linear below this (0..1), a soft shoulder above
    float gamma = 2.2f;                 // of the display; 1: the bytes are the linear ratio
};

// One channel: exposed linear value -> display value in [0, 1].
float toneCurve(float value, const ToneMapping& tone);

// The whole map as an opaque RGBA image, top row first: the tone-mapped light less
// the underlay, not below 0.
RgbaImage toneMap(const IrradianceMap& map, const ToneMapping& tone);

// Tone maps and writes a JPEG (the same map gives the same bytes). False when the
// map is empty or the file cannot be written.
bool writeLightmap(const std::string& path, const IrradianceMap& map, const ToneMapping& tone,
                   const JpegWriteOptions& options = {95, false});

}  // namespace lightbake
