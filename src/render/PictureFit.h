// Pixel rows of a picture file as the upload takes them: 24-bit BGR, each row
// padded to a multiple of 4 bytes, bottom row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

size_t PictureRowPitch(int32_t Width);

// Halves the picture (2 x 2 box average, a last odd column or row averaged
// alone) until the power-of-two texture of each side is at most Limit.
// False, with Rows and the sizes as they stood, when the sizes are not
// positive, Rows is shorter than the sizes say, or Limit is below 1.
bool HalvePictureToFit(std::vector<uint8_t>& Rows, int32_t& Width, int32_t& Height, int32_t Limit);
