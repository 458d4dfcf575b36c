// The demo's icon: a six-armed snowflake with side branches, white on a rounded
// square of night blue, drawn at any size with anti-aliased edges.
//
//     RgbaImage icon = drawSnowflakeIcon(256);
//
// Thin strokes keep at least a pixel's width, so that the small sizes (16, 24, 32)
// still read as a snowflake. The same size gives the same pixels on every machine.
#pragma once

#include "engine/platform/png_image.h"

constexpr int kMinIconSize = 8;
constexpr int kMaxIconSize = 1024;

// An icon of size x size pixels (clamped to the range above); RGBA, top row first,
// straight (not premultiplied) alpha: transparent outside the rounded square.
RgbaImage drawSnowflakeIcon(int size);
