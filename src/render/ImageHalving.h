// The platform-free pixel steps of a window capture: the window region turned
// into alpha, the halving of the picture in place (with its black count and
// content box), and the blackness test on the counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "render/Texture.h"

// Bytes per source row of T's storage: PotWidth x 4 for 32-bit pixels (Kind
// 2), otherwise the DIB pitch of 24-bit pixels, PotWidth x 3 rounded up to a
// multiple of 4.
size_t StorageRowPitch(uint8_t Kind, int32_t PotWidth);

// Halves the picture in T.Pixels in place by averaging 2 x 2 blocks, and
// halves SrcWidth/SrcHeight and PotWidth/PotHeight. Output rows are unpadded,
// (PotWidth / 2) x pixel size bytes, as the upload expects. Sets BlackCount
// and ContentBox; FirstContent and LastContent are left as the last written
// row had them. Storage narrower or lower than 2 pixels is left as it is.
void HalveImage(TTexture& T);

// How the grouped passes run: plain C++ on any processor, SSE2, SSSE3 (for
// 24-bit pixels; 32-bit pixels take the SSE2 rows there), AVX2, or AVX-512
// with its byte permutes (F, BW, VL and VBMI). All give the same bytes,
// counts and box; HalveImage takes the fastest the processor has, which the
// 32-bit program can only learn at run time.
enum class EHalvingPath : uint8_t { Portable, Sse2, Ssse3, Avx2, Avx512 };

bool HalvingPathAvailable(EHalvingPath Path);
// The path HalveImage takes on this processor.
EHalvingPath FastestHalvingPath();
// "portable", "sse2", "ssse3", "avx2" or "avx512".
const char* HalvingPathName(EHalvingPath Path);

// HalveImage on the given path; a path the processor lacks (see
// HalvingPathAvailable) runs the portable one instead.
void HalveImage(TTexture& T, EHalvingPath Path);

// One rectangle of a window region in window coordinates, exclusive right and
// bottom edges: the field order and size of a Win32 RECT.
struct TRegionRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};
static_assert(sizeof(TRegionRect) == 16);

// Sets alpha 255 in T's 32-bit DIB (DibWidth x DibHeight, bottom-up) for each
// rectangle, both ends included, so each one covers one row and one column
// more than its exclusive edges. A pixel is written only when its byte offset
// lies inside the storage; columns past the row's end run on into the next
// memory row, as the offset says.
void RegionToAlpha(TTexture& T, std::span<const TRegionRect> Rects);

// The blackness test after a halving, with Unobscured the window leaf's flag
// (set when the picture was copied from the screen, clear for PrintWindow).
// Returns true when the capture is refused: its black count is more than twice
// the previous one; BlackExceptions is then raised by one and the sample is not
// stored. Otherwise stores the sample and returns false. The caller clears the
// leaf's request count and raises "Blackness Exception" on a refusal.
bool BlacknessRefused(TTexture& T, bool Unobscured);
