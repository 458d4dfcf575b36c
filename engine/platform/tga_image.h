// TGA images decoded from memory, for decodeImage (image_decoder.h).
//
// Reads colour-mapped (8-bit indices into a map of 15-, 16-, 24- or 32-bit entries),
// true-colour (15, 16, 24, 32 bits) and grey (8 bits, 16 with alpha) images, raw or
// run-length, in any of the four row and column orders. Nothing the file says is
// taken on trust: every index must lie inside the colour map (whose first entry may
// have any number), every run-length packet inside its row, every pixel inside the
// file. Alpha comes from 32-bit pixels, 16-bit grey, and the top bit of 16-bit
// colours when the header gives an alpha bit; a 32-bit image whose header gives no
// alpha bits and whose alpha is zero throughout is opaque.
#pragma once

#include "engine/platform/image_decoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

// False, with why set, for a file that is broken or of a kind not read here.
bool decodeTga(const uint8_t* bytes, size_t size, const ImageAllocator& allocate, std::string& why);
