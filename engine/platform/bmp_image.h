// BMP images decoded from memory, for decodeImage (image_decoder.h).
//
// Reads the Windows headers (40, 52, 56, 108 and 124 bytes) and both OS/2 ones (12
// and 64); 1, 4 and 8 bits through a palette, uncompressed or run-length (RLE4,
// RLE8); 16 and 32 bits in their default layouts or with bit fields; 24 bits; rows
// bottom first or top first. Nothing the file says is taken on trust: the pixel
// offset must lie past the headers and the palette and inside the file, every colour
// index inside the palette the file holds, every run inside its row and the image.
// 32-bit pixels keep their alpha unless all of it is zero (a plain RGB file, then
// opaque). Pixels a run-length image skips take the palette's first colour.
#pragma once

#include "engine/platform/image_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

// False, with why set, for a file that is broken or of a kind not read here.
bool decodeBmp(const uint8_t* bytes, size_t size, const ImageAllocator& allocate, std::string& why);
