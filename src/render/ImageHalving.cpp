#include "render/ImageHalving.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t NoContent = 0x7FFFFFFF;

uint32_t Load32(const uint8_t* P) {
  uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}

void Store32(uint8_t* P, uint32_t V) { std::memcpy(P, &V, 4); }

// (a + b + 1) div 2 in each of the bytes at once, with no carry between
// bytes: the rounding-up mean of packed-byte averaging.
uint32_t Avg4(uint32_t A, uint32_t B) { return (A | B) - (((A ^ B) >> 1) & 0x7F7F7F7Fu); }

uint64_t Load64(const uint8_t* P) {
  uint64_t V;
  std::memcpy(&V, P, 8);
  return V;
}

void Store64(uint8_t* P, uint64_t V) { std::memcpy(P, &V, 8); }

uint64_t Avg8(uint64_t A, uint64_t B) {
  return (A | B) - (((A ^ B) >> 1) & 0x7F7F7F7F7F7F7F7Full);
}

// What one output row contributes: its black pixels and the columns of its
// first and last non-black ones (Last -1 when there are none).
struct TRowContent {
  int32_t Black = 0;
  int32_t First = NoContent;
  int32_t Last = -1;
};

// Output pixels come in groups of Group, each from source pixels 2J and 2J + 1
// of the lower and upper rows: avg(avg(L1, U1), avg(L2, U2)) per byte. Halve
// writes group G and leaves each pixel's bits in Bits, zero for a black pixel.
// It reads all of a group's source bytes before it writes, which keeps the
// in-place rows sound.
struct TPixel32 {
  static constexpr int32_t Size = 4;
  static constexpr int32_t Group = 1;
  static void Halve(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t G,
                    uint32_t (&Bits)[Group]) {
    const uint8_t* L = Lower + 8 * G;
    const uint8_t* U = Upper + 8 * G;
    Bits[0] = Avg4(Avg4(Load32(L), Load32(U)), Avg4(Load32(L + 4), Load32(U + 4)));
    Store32(Out + 4 * G, Bits[0]);
  }
};

// Eight source pixels, 24 bytes of each row, as three 64-bit words give four
// output pixels packed into 12 bytes.
struct TPixel24 {
  static constexpr int32_t Size = 3;
  static constexpr int32_t Group = 4;
  static void Halve(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t G,
                    uint32_t (&Bits)[Group]) {
    const uint8_t* L = Lower + 24 * G;
    const uint8_t* U = Upper + 24 * G;
    const uint64_t A0 = Avg8(Load64(L), Load64(U));
    const uint64_t A1 = Avg8(Load64(L + 8), Load64(U + 8));
    const uint64_t A2 = Avg8(Load64(L + 16), Load64(U + 16));
    // Source pixel pair K, the bytes 6K to 6K + 5 of the vertical means,
    // brought to the bottom of a word; its left pixel then meets its right one
    // 3 bytes up.
    const uint64_t Pairs[Group] = {A0, (A0 >> 48) | (A1 << 16), (A1 >> 32) | (A2 << 32), A2 >> 16};
    for (int32_t K = 0; K < Group; ++K)
      Bits[K] = uint32_t(Avg8(Pairs[K], Pairs[K] >> 24)) & 0xFFFFFFu;
    uint8_t* O = Out + 12 * G;
    Store64(O, uint64_t(Bits[0]) | uint64_t(Bits[1]) << 24 | uint64_t(Bits[2]) << 48);
    Store32(O + 8, (Bits[2] >> 16) | (Bits[3] << 8));
  }
};

// The counts are kept in locals and chosen with masks, not conditionals: gcc
// vectorises the loop only in that form.
template <typename TPixel>
inline TRowContent HalveRow(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out,
                            int32_t Count) {
  int32_t Black = 0;
  int32_t First = NoContent;
  int32_t Last = -1;
  for (int32_t G = 0; G < Count / TPixel::Group; ++G) {
    uint32_t Bits[TPixel::Group];
    TPixel::Halve(Lower, Upper, Out, G, Bits);
    for (int32_t K = 0; K < TPixel::Group; ++K) {
      const int32_t J = G * TPixel::Group + K;
      const int32_t Lit = -int32_t(Bits[K] != 0);  // all ones or 0
      Black += 1 + Lit;
      First = std::min(First, (J & Lit) | (NoContent & ~Lit));
      Last = std::max(Last, (J & Lit) | ~Lit);
    }
  }
  return TRowContent{Black, First, Last};
}

// An output row that shares no byte with its source rows: every row but the
// bottom row of storage filled to its full height.
template <typename TPixel>
TRowContent HalveRowApart(const uint8_t* __restrict Lower, const uint8_t* __restrict Upper,
                          uint8_t* __restrict Out, int32_t Count) {
  return HalveRow<TPixel>(Lower, Upper, Out, Count);
}

// An output row that overlaps its lower source row: output byte n lies no
// later than the source bytes it is made from, so going left to right reads
// every byte before it is overwritten.
template <typename TPixel>
TRowContent HalveRowInPlace(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out,
                            int32_t Count) {
  return HalveRow<TPixel>(Lower, Upper, Out, Count);
}

// The grouped pass: the rows that hold the picture (which sits at the top of
// the storage), each over SrcWidth rounded up to 8 source pixels. For 32-bit
// storage 2 or 4 pixels wide that width is cut to the storage's own, which
// gives the same mean pixel by pixel without reading or writing past the rows.
template <typename TPixel>
void GroupedPass(TTexture& T) {
  const int32_t SrcWidth = std::clamp(T.SrcWidth, 0, T.PotWidth);
  const int32_t SrcHeight = std::clamp(T.SrcHeight, 0, T.PotHeight);
  const int32_t Rows = (SrcHeight + 1) / 2;
  const int32_t Width8 = std::min((SrcWidth + 7) / 8 * 8, T.PotWidth);
  const int32_t Count = Width8 / 2;
  const int32_t Skip = T.PotHeight / 2 - Rows;
  const size_t InPitch = StorageRowPitch(T.Kind, T.PotWidth);
  const size_t OutPitch = size_t(T.PotWidth / 2) * TPixel::Size;
  const size_t OutBytes = size_t(Count) * TPixel::Size;

  bool AnyContent = false;
  for (int32_t I = 0; I < Rows; ++I) {
    const size_t K = size_t(Skip + I);
    uint8_t* Out = T.Pixels + K * OutPitch;
    const uint8_t* Lower = T.Pixels + 2 * K * InPitch;
    const uint8_t* Upper = Lower + InPitch;
    const TRowContent R = Out + OutBytes > Lower
                              ? HalveRowInPlace<TPixel>(Lower, Upper, Out, Count)
                              : HalveRowApart<TPixel>(Lower, Upper, Out, Count);
    T.BlackCount += R.Black;
    T.FirstContent = nullptr;
    T.LastContent = nullptr;
    if (R.Last < 0) continue;
    T.FirstContent = Out + size_t(R.First) * TPixel::Size;
    T.LastContent = Out + size_t(R.Last) * TPixel::Size;
    TPictureBox& Box = T.ContentBox;
    Box.MinX = std::min(Box.MinX, R.First);
    Box.MaxX = std::max(Box.MaxX, R.Last);
    const int32_t V = Rows - I;  // counted from 1 at the picture's top
    if (Box.MaxRow == -1) Box.MaxRow = V;
    Box.MinRow = V;
    AnyContent = true;
  }
  if (!AnyContent) T.ContentBox = TPictureBox{0, 0, 0, 0};
}

// 24-bit storage 2 or 4 pixels wide: every output row, truncating mean of the
// four, no black count and no content.
void NarrowPass24(TTexture& T) {
  const size_t InPitch = StorageRowPitch(T.Kind, T.PotWidth);
  const int32_t Count = T.PotWidth / 2;
  const size_t OutPitch = size_t(Count) * 3;
  for (int32_t Row = 0; Row < T.PotHeight / 2; ++Row) {
    const uint8_t* Lower = T.Pixels + 2 * size_t(Row) * InPitch;
    const uint8_t* Upper = Lower + InPitch;
    uint8_t* Out = T.Pixels + size_t(Row) * OutPitch;
    for (int32_t B = 0; B < Count * 3; ++B) {
      const int32_t N = B / 3 * 6 + B % 3;
      Out[B] = uint8_t((Lower[N] + Lower[N + 3] + Upper[N] + Upper[N + 3]) / 4);
    }
  }
}

// Floor of A / B for B > 0.
int64_t FloorDiv(int64_t A, int64_t B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

}  // namespace

size_t StorageRowPitch(uint8_t Kind, int32_t PotWidth) {
  const size_t Width = size_t(std::max(PotWidth, 0));
  return Kind == 2 ? Width * 4 : (Width * 3 + 3) / 4 * 4;
}

void HalveImage(TTexture& T) {
  T.BlackCount = 0;
  T.ContentBox = TPictureBox{NoContent, -1, -1, -1};
  if (T.PotWidth >= 2 && T.PotHeight >= 2 && T.Pixels != nullptr) {
    if (T.Kind == 2)
      GroupedPass<TPixel32>(T);
    else if (T.PotWidth >= 8)
      GroupedPass<TPixel24>(T);
    else
      NarrowPass24(T);
    T.SrcWidth /= 2;
    T.SrcHeight /= 2;
    T.PotWidth /= 2;
    T.PotHeight /= 2;
  }
  if (T.ContentBox.MinX == NoContent) T.ContentBox = TPictureBox{0, T.SrcWidth, 0, T.SrcHeight};
}

void RegionToAlpha(TTexture& T, std::span<const TRegionRect> Rects) {
  if (T.Pixels == nullptr || T.DibWidth <= 0 || T.DibHeight <= 0) return;
  const int64_t Width = T.DibWidth;
  const int64_t Last = Width * T.DibHeight - 1;  // last pixel of the storage
  for (const TRegionRect& R : Rects) {
    // Memory rows whose pixels from Left to Right can reach into the storage,
    // so a far-off rectangle costs no loop.
    const int64_t FromRow = std::max<int64_t>(int64_t(T.DibHeight) - R.Bottom - 1,
                                              FloorDiv(-int64_t(R.Right), Width));
    const int64_t ToRow =
        std::min<int64_t>(int64_t(T.DibHeight) - R.Top - 1, FloorDiv(Last - R.Left, Width));
    for (int64_t Y = FromRow; Y <= ToRow; ++Y) {
      const int64_t From = std::max<int64_t>(Y * Width + R.Left, 0);
      const int64_t To = std::min<int64_t>(Y * Width + R.Right, Last);
      for (int64_t P = From; P <= To; ++P) T.Pixels[size_t(P) * 4 + 3] = 255;
    }
  }
}

bool BlacknessRefused(TTexture& T, bool Unobscured) {
  const int32_t N = T.BlackSamples;
  if (N > 0 && T.BlackExceptions < 1 && !Unobscured) {
    const uint32_t Previous = uint32_t(T.BlackHistory[size_t(N) % 2]);
    if (2u * Previous < uint32_t(T.BlackCount)) {
      T.BlackExceptions += 1;
      return true;
    }
  }
  if (N == 0) {
    T.BlackSamples = 1;
    T.BlackHistory = {T.BlackCount, T.BlackCount};
  } else {
    T.BlackSamples = N + 1;
    T.BlackHistory[size_t(N + 1) % 2] = T.BlackCount;
  }
  return false;
}
