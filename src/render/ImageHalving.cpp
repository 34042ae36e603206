#include "render/ImageHalving.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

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

template <typename TPixel>
TRowContent HalveRowPortable(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out,
                             int32_t Count, bool InPlace, size_t /*Ahead*/,
                             bool /*BlackAbove*/) {
  return InPlace ? HalveRowInPlace<TPixel>(Lower, Upper, Out, Count)
                 : HalveRowApart<TPixel>(Lower, Upper, Out, Count);
}

#if defined(__i386__) || defined(__x86_64__)

// The SSE2 rows. The 32-bit program is built for processors without SSE2, so
// only these functions may use it, and only after the processor was asked.
// Windows keeps a thread's stack 4-byte aligned on x86, less than the 16 bytes
// SSE2 spills need, so each entry realigns its own frame. Every load and store
// is unaligned: rows start anywhere in the storage. Each step reads all of its
// source bytes before it writes, and writes no later than the bytes it read,
// so a row that overlaps its lower source row stays sound.

// The non-black pixels of a row, as the groups that hold the first and the last
// of them and which of their pixels are lit.
struct TLitSpan {
  int32_t FirstGroup = -1;
  uint32_t FirstLit = 0;
  int32_t LastGroup = -1;
  uint32_t LastLit = 0;

  void Add(int32_t Group, uint32_t Lit) {
    if (FirstGroup < 0) {
      FirstGroup = Group;
      FirstLit = Lit;
    }
    LastGroup = Group;
    LastLit = Lit;
  }
  // Order turns a group's lit bits as Add took them into one bit per pixel,
  // in pixel order.
  template <typename TOrder>
  TRowContent Content(int32_t Black, int32_t PixelsPerGroup, TOrder Order) const {
    if (FirstGroup < 0) return TRowContent{Black, NoContent, -1};
    return TRowContent{Black, FirstGroup * PixelsPerGroup + __builtin_ctz(Order(FirstLit)),
                       LastGroup * PixelsPerGroup + 31 - __builtin_clz(Order(LastLit))};
  }
};

[[gnu::target("sse2")]] inline __m128i Avg(__m128i A, __m128i B) { return _mm_avg_epu8(A, B); }

[[gnu::target("sse2")]] inline __m128i Load(const uint8_t* P) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

// The same place in the pair of source rows after next, Ahead bytes on (0
// when there is none): a row is too short for the processor's own
// prefetching to get going before the next one starts, and one pair ahead
// is too close to hide the memory's latency at AVX2 speed. The lines go to
// the second-level cache: fetched into the first level, they held its few
// outstanding misses and waited there beside the rows in work, and a picture
// read from memory halved at about the speed of a copy of it. Always
// inlined: gcc 12 takes a plain inline function holding only a prefetch for
// one without effect and drops its calls from the always-inlined group steps.
[[gnu::target("sse2"), gnu::always_inline]] inline void Prefetch(const uint8_t* P, size_t Ahead) {
  if (Ahead != 0) _mm_prefetch(reinterpret_cast<const char*>(P + Ahead), _MM_HINT_T1);
}

// Minus the sum of the four lanes of counts made of compare masks (-1 each).
[[gnu::target("sse2")]] inline int32_t NegatedSum(__m128i Counts) {
  Counts = _mm_add_epi32(Counts, _mm_shuffle_epi32(Counts, _MM_SHUFFLE(1, 0, 3, 2)));
  Counts = _mm_add_epi32(Counts, _mm_shuffle_epi32(Counts, _MM_SHUFFLE(2, 3, 0, 1)));
  return -_mm_cvtsi128_si32(Counts);
}

// 32-bit pixels, Count a multiple of 4: eight source pixels of each row give
// four output pixels. The vertical means are split into the even and the odd
// pixels, whose mean is the output.
[[gnu::target("sse2"), gnu::force_align_arg_pointer]] TRowContent HalveRow32Sse2(
    const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, size_t Ahead) {
  const __m128i Zero = _mm_setzero_si128();
  __m128i Counts = Zero;
  TLitSpan Lit;
  for (int32_t G = 0; G < Count / 4; ++G) {
    Prefetch(Lower + 32 * G, Ahead);
    Prefetch(Upper + 32 * G, Ahead);
    const __m128i V0 = Avg(Load(Lower + 32 * G), Load(Upper + 32 * G));
    const __m128i V1 = Avg(Load(Lower + 32 * G + 16), Load(Upper + 32 * G + 16));
    const __m128 A = _mm_castsi128_ps(V0), B = _mm_castsi128_ps(V1);
    const __m128i Even = _mm_castps_si128(_mm_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i Odd = _mm_castps_si128(_mm_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i Pixels = Avg(Even, Odd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16 * G), Pixels);
    const __m128i Black = _mm_cmpeq_epi32(Pixels, Zero);
    Counts = _mm_add_epi32(Counts, Black);
    const uint32_t Lit4 = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(Black))) ^ 0xFu;
    if (Lit4 != 0) Lit.Add(G, Lit4);
  }
  return Lit.Content(NegatedSum(Counts), 4, [](uint32_t Lit4) { return Lit4; });
}

[[gnu::target("sse2")]] inline __m128i Mask64(uint64_t M) {
  return _mm_set1_epi64x(static_cast<long long>(M));
}

// Bit I of the four bits of M to bit 2I.
constexpr uint32_t Spread4(uint32_t M) {
  return (M & 1u) | (M & 2u) << 1 | (M & 4u) << 2 | (M & 8u) << 3;
}

// The lit bits of eight pixels as the 24-bit rows take them: the even pixels
// in bits 0-3, the odd ones in bits 4-7.
constexpr uint32_t PixelOrder24(uint32_t EvenOdd) {
  return Spread4(EvenOdd & 0xFu) | Spread4(EvenOdd >> 4) << 1;
}

// 24-bit pixels, Count a multiple of 4: sixteen source pixels (48 bytes) of
// each row give eight output pixels (24 bytes), the last group of four, if
// any, the portable way. The vertical means V come first; H = avg(V, V three
// bytes on) then holds output pixel K at bytes 6K to 6K + 2, which the 64-bit
// lanes gather, one group of four pixels (24 bytes of H) in each lane.
[[gnu::target("sse2"), gnu::force_align_arg_pointer]] TRowContent HalveRow24Sse2(
    const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, size_t Ahead) {
  const __m128i Zero = _mm_setzero_si128();
  __m128i Counts = Zero;
  TLitSpan Lit;
  const int32_t Pairs = Count / 8;
  for (int32_t P = 0; P < Pairs; ++P) {
    const uint8_t* L = Lower + 48 * P;
    const uint8_t* U = Upper + 48 * P;
    Prefetch(L, Ahead);
    Prefetch(L + 32, Ahead);
    Prefetch(U, Ahead);
    Prefetch(U + 32, Ahead);
    const __m128i V0 = Avg(Load(L), Load(U));
    const __m128i V1 = Avg(Load(L + 16), Load(U + 16));
    const __m128i V2 = Avg(Load(L + 32), Load(U + 32));
    const __m128i H0 = Avg(V0, _mm_or_si128(_mm_srli_si128(V0, 3), _mm_slli_si128(V1, 13)));
    const __m128i H1 = Avg(V1, _mm_or_si128(_mm_srli_si128(V1, 3), _mm_slli_si128(V2, 13)));
    const __m128i H2 = Avg(V2, _mm_srli_si128(V2, 3));
    // Bytes 0-7, 8-15 and 16-23 of each group: Ha = h0..h7 and so on.
    const __m128d D0 = _mm_castsi128_pd(H0), D1 = _mm_castsi128_pd(H1), D2 = _mm_castsi128_pd(H2);
    const __m128i Ha = _mm_castpd_si128(_mm_shuffle_pd(D0, D1, 2));
    const __m128i Hb = _mm_castpd_si128(_mm_shuffle_pd(D0, D2, 1));
    const __m128i Hc = _mm_castpd_si128(_mm_shuffle_pd(D1, D2, 2));
    const __m128i HbUp2 = _mm_slli_epi64(Hb, 16);
    // Output bytes 0-7 of a group: h0 h1 h2 h6 h7 h8 h12 h13; bytes 8-11: h14
    // h18 h19 h20.
    const __m128i Low8 = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(Ha, Mask64(0xFFFFFFull)),
                     _mm_and_si128(_mm_srli_epi64(Ha, 24), Mask64(0xFFFF000000ull))),
        _mm_or_si128(_mm_and_si128(_mm_slli_epi64(Hb, 40), Mask64(0xFF0000000000ull)),
                     _mm_and_si128(HbUp2, Mask64(0xFFFF000000000000ull))));
    const __m128i High4 = _mm_or_si128(_mm_and_si128(_mm_srli_epi64(Hb, 48), Mask64(0xFFull)),
                                       _mm_and_si128(_mm_srli_epi64(Hc, 8), Mask64(0xFFFFFF00ull)));
    // Pixels 0 and 2 of each group in Even's 32-bit lanes, 1 and 3 in Odd's:
    // p0 = h0..h2, p2 = h12..h14, p1 = h6..h8, p3 = h18..h20.
    const __m128i Even = _mm_or_si128(_mm_and_si128(Ha, Mask64(0xFFFFFFull)),
                                      _mm_and_si128(Hb, Mask64(0xFFFFFF00000000ull)));
    const __m128i Odd = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi64(Ha, 48), _mm_and_si128(HbUp2, Mask64(0xFF0000ull))),
        _mm_and_si128(_mm_slli_epi64(Hc, 16), Mask64(0xFFFFFF00000000ull)));
    // Low8 = a0 a1 | b0 b1 and High4 = c 0 | d 0 in 32-bit lanes; the 24
    // bytes are a0 a1 c b0 | b1 d.
    const __m128 A = _mm_castsi128_ps(Low8), C = _mm_castsi128_ps(High4);
    const __m128 CdB = _mm_shuffle_ps(C, A, _MM_SHUFFLE(3, 2, 2, 0));
    uint8_t* O = Out + 24 * P;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O),
                     _mm_castps_si128(_mm_shuffle_ps(A, CdB, _MM_SHUFFLE(2, 0, 1, 0))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(O + 16),
                     _mm_castps_si128(_mm_shuffle_ps(CdB, CdB, _MM_SHUFFLE(1, 3, 1, 3))));
    const __m128i BlackEven = _mm_cmpeq_epi32(Even, Zero);
    const __m128i BlackOdd = _mm_cmpeq_epi32(Odd, Zero);
    Counts = _mm_add_epi32(Counts, _mm_add_epi32(BlackEven, BlackOdd));
    const uint32_t LitEven = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(BlackEven))) ^ 0xFu;
    const uint32_t LitOdd = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(BlackOdd))) ^ 0xFu;
    if ((LitEven | LitOdd) != 0) Lit.Add(P, LitEven | LitOdd << 4);
  }
  int32_t Black = NegatedSum(Counts);
  if (Count % 8 == 0) return Lit.Content(Black, 8, PixelOrder24);
  // The last group of four pixels, alone.
  const int32_t G = Count / 4 - 1;
  uint32_t Bits[4];
  TPixel24::Halve(Lower, Upper, Out, G, Bits);
  uint32_t Lit4 = 0;
  for (int32_t K = 0; K < 4; ++K) Lit4 |= uint32_t(Bits[K] != 0) << K;
  Black += 4 - __builtin_popcount(Lit4);
  TRowContent R = Lit.Content(Black, 8, PixelOrder24);
  if (Lit4 != 0) {
    const int32_t Last = 4 * G + 31 - __builtin_clz(Lit4);
    if (R.Last < 0) R.First = 4 * G + __builtin_ctz(Lit4);
    R.Last = Last;
  }
  return R;
}

// 24-bit pixels with SSSE3, Count a multiple of 4. The means are those of the
// SSE2 row (vertical first, then H = avg(V, V three bytes on), output pixel K
// at bytes 6K to 6K + 2 of H), but pshufb packs them in four shuffles, and
// the black test reads the packed bytes. Rows of real pictures are mostly all
// lit, which one compare settles for eight pixels at once; only a group with
// a zero byte is resolved pixel by pixel.
struct THalver24Ssse3 {
  const uint8_t* Lower;
  const uint8_t* Upper;
  uint8_t* Out;
  size_t Ahead;
  int32_t Black = 0;

  static constexpr uint32_t PixelBits = 0x249249u;  // bit 3K: the first byte of pixel K

  // Halves group P (eight output pixels) and returns its lit pixels as
  // PixelBits bits, counting the black ones.
  [[gnu::target("ssse3"), gnu::always_inline]] inline uint32_t Group(int32_t P) {
    return GroupAt(Lower + 48 * P, Upper + 48 * P, Out + 24 * P);
  }

  // The same from the group's own bytes in the lower and upper row and its
  // output.
  [[gnu::target("ssse3"), gnu::always_inline]] inline uint32_t GroupAt(const uint8_t* L,
                                                                      const uint8_t* U,
                                                                      uint8_t* O) {
    const __m128i Zero = _mm_setzero_si128();
    // Output bytes 0-15: pixels 0-2 from H0, pixels 3-4 and the first byte
    // of pixel 5 from H1. Bytes 16-23 from H1's last byte and H2, repeated
    // in the upper half so that the high register has no zero of its own.
    const __m128i LowFromH0 =
        _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1);
    const __m128i LowFromH1 =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14);
    const __m128i HighFromH1H2 = _mm_setr_epi8(0, 1, 5, 6, 7, 11, 12, 13, 0, 1, 5, 6, 7, 11, 12, 13);
    Prefetch(L, Ahead);
    Prefetch(U, Ahead);
    const __m128i V0 = Avg(Load(L), Load(U));
    const __m128i V1 = Avg(Load(L + 16), Load(U + 16));
    const __m128i V2 = Avg(Load(L + 32), Load(U + 32));
    const __m128i H0 = Avg(V0, _mm_alignr_epi8(V1, V0, 3));
    const __m128i H1 = Avg(V1, _mm_alignr_epi8(V2, V1, 3));
    const __m128i H2 = Avg(V2, _mm_srli_si128(V2, 3));
    const __m128i Low =
        _mm_or_si128(_mm_shuffle_epi8(H0, LowFromH0), _mm_shuffle_epi8(H1, LowFromH1));
    const __m128i High = _mm_shuffle_epi8(_mm_alignr_epi8(H2, H1, 15), HighFromH1H2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), Low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(O + 16), High);
    // Every pixel holds a whole 16-bit word of Low or High (bytes 0-1, 4-5,
    // 6-7, 10-11, 12-13, 16-17, 18-19, 22-23), which is zero when the pixel is
    // black. Zero bytes are common in pictures, zero words much less, so
    // testing words keeps most groups off the exact test below. A zero word
    // of either is a zero word of their bytewise minimum, which may have a
    // few more: those take the exact test too.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_min_epu8(Low, High), Zero)) == 0) return PixelBits;
    // One bit per zero byte; a pixel is black where its three bits are set.
    const uint32_t Zeros = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Low, Zero))) |
                           (uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(High, Zero))) & 0xFFu) << 16;
    const uint32_t BlackBits = Zeros & Zeros >> 1 & Zeros >> 2 & PixelBits;
    Black += std::popcount(BlackBits);
    return BlackBits ^ PixelBits;
  }
};

// Two groups at once with AVX2: each 128-bit lane holds one group and runs
// the SSSE3 steps, whose shuffles stay within their lane. The first and the
// second group's 48 bytes of a row come as three 32-byte loads, rearranged
// into the lanes after the vertical means. Nothing here may spill a 32-byte
// value: 64-bit Windows keeps no 32-byte stack alignment for it, so all of it
// is inlined into the row and works in registers.
struct THalver24Avx2 {
  const uint8_t* Lower;
  const uint8_t* Upper;
  uint8_t* Out;
  size_t Ahead;
  int32_t Black = 0;

  static constexpr uint64_t PixelBits =
      THalver24Ssse3::PixelBits | uint64_t(THalver24Ssse3::PixelBits) << 24;

  [[gnu::target("avx2"), gnu::always_inline]] static inline __m256i Load256(const uint8_t* P) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
  }

  // Halves the group pair and returns the wordwise minimum of Low and High:
  // a black pixel leaves a zero word in it (see THalver24Ssse3).
  [[gnu::target("avx2"), gnu::always_inline]] inline __m256i HalveForWordsAt(const uint8_t* L,
                                                                            const uint8_t* U,
                                                                            uint8_t* O) {
    __m256i Low, High;
    HalveAt(L, U, O, Low, High);
    return _mm256_min_epu16(Low, High);
  }

  // The lit pixels of the group pair whose 48 output bytes are at O, from the
  // bytes themselves; counts the black ones.
  [[gnu::target("avx2"), gnu::always_inline]] inline uint64_t LitFromOutput(const uint8_t* O) {
    const uint32_t Zeros0_31 = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(Load256(O), _mm256_setzero_si256())));
    const uint32_t Zeros32_47 =
        uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(O + 32), _mm_setzero_si128())));
    // One bit per zero byte; a pixel is black where its three bits are set.
    const uint64_t Zeros = uint64_t(Zeros0_31) | uint64_t(Zeros32_47) << 32;
    const uint64_t BlackBits = Zeros & Zeros >> 1 & Zeros >> 2 & PixelBits;
    Black += std::popcount(BlackBits);
    return BlackBits ^ PixelBits;
  }

  // Writes the group pair's 48 output bytes at O and leaves them in Low (bytes
  // 0-15 | 24-39) and High (bytes 16-23 | 40-47 in the low halves of the
  // lanes, repeated in the upper halves).
  [[gnu::target("avx2"), gnu::always_inline]] inline void HalveAt(const uint8_t* L,
                                                                 const uint8_t* U, uint8_t* O,
                                                                 __m256i& Low, __m256i& High) {
    const __m256i LowFromH0 = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1));
    const __m256i LowFromH1 = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3, 4, 8, 9, 10, 14));
    const __m256i HighFromH1H2 = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 5, 6, 7, 11, 12, 13, 0, 1, 5, 6, 7, 11, 12, 13));
    Prefetch(L, Ahead);
    Prefetch(L + 64, Ahead);
    Prefetch(U, Ahead);
    Prefetch(U + 64, Ahead);
    // Vertical means of bytes 0-31, 32-63 and 64-95, then lanes of bytes
    // 0-15 | 48-63, 16-31 | 64-79 and 32-47 | 80-95.
    const __m256i X = _mm256_avg_epu8(Load256(L), Load256(U));
    const __m256i Y = _mm256_avg_epu8(Load256(L + 32), Load256(U + 32));
    const __m256i Z = _mm256_avg_epu8(Load256(L + 64), Load256(U + 64));
    const __m256i V0 = _mm256_blend_epi32(X, Y, 0xF0);
    const __m256i V1 = _mm256_permute2x128_si256(X, Z, 0x21);
    const __m256i V2 = _mm256_blend_epi32(Y, Z, 0xF0);
    const __m256i H0 = _mm256_avg_epu8(V0, _mm256_alignr_epi8(V1, V0, 3));
    const __m256i H1 = _mm256_avg_epu8(V1, _mm256_alignr_epi8(V2, V1, 3));
    const __m256i H2 = _mm256_avg_epu8(V2, _mm256_srli_si256(V2, 3));
    Low = _mm256_or_si256(_mm256_shuffle_epi8(H0, LowFromH0), _mm256_shuffle_epi8(H1, LowFromH1));
    High = _mm256_shuffle_epi8(_mm256_alignr_epi8(H2, H1, 15), HighFromH1H2);
    const __m128i HighB = _mm256_extracti128_si256(High, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O), _mm256_castsi256_si128(Low));
    // 8-byte stores of the low halves as doubles: as integers the 32-bit
    // build moves the upper lane's through general registers in two halves.
    _mm_storel_pd(reinterpret_cast<double*>(O + 16), _mm_castsi128_pd(_mm256_castsi256_si128(High)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(O + 24), _mm256_extracti128_si256(Low, 1));
    _mm_storel_pd(reinterpret_cast<double*>(O + 40), _mm_castsi128_pd(HighB));
  }
};

// The first and last lit pixel of a row from its steps' lit bits, Stride bits
// to a pixel (the lowest one set for a lit pixel) and Span pixels to a step.
// The rows take the first lit step apart; after it, a step with every pixel
// lit is noted by nothing, and the last of those is found from the steps
// around it that were not: the straight path of a lit picture then keeps no
// state, which the 32-bit build would hold on its stack.
struct TLitSteps {
  int32_t Span;
  int32_t Stride;
  int32_t LastStep = -1;  // the last lit step that was not all lit
  uint64_t LastLit = 0;
  int32_t Noted = NoContent;  // the last step past the first lit one that was not all lit
  int32_t LastAllLit = -1;

  void First(TRowContent& R, int32_t S, uint64_t Lit) {
    R.First = Span * S + __builtin_ctzll(Lit) / Stride;
    R.Last = Span * S + (63 - __builtin_clzll(Lit)) / Stride;
    Noted = S;
  }
  // Step S after the first lit one had a black pixel.
  void NotAllLit(int32_t S, uint64_t Lit) {
    if (S - Noted > 1) LastAllLit = S - 1;
    Noted = S;
    if (Lit != 0) {
      LastStep = S;
      LastLit = Lit;
    }
  }
  void Finish(TRowContent& R, int32_t Steps) {
    if (Steps - Noted > 1) LastAllLit = Steps - 1;
    if (LastStep >= 0) R.Last = Span * LastStep + (63 - __builtin_clzll(LastLit)) / Stride;
    if (LastAllLit > LastStep) R.Last = Span * LastAllLit + Span - 1;
  }
};

// 32-bit pixels with AVX2, Count a multiple of 4: sixteen source pixels of
// each row give eight output pixels, as in the SSE2 row; the even and odd
// pixels come out of the lanes as output pixels 0 1 4 5 | 2 3 6 7, which one
// permute puts in order. Keeps the program on one kind of vector code where
// the 24-bit rows run AVX2 (the last group of four the portable way).
struct THalver32Avx2 {
  const uint8_t* Lower;
  const uint8_t* Upper;
  uint8_t* Out;
  size_t Ahead;

  // Halves step S (eight output pixels) and returns them.
  [[gnu::target("avx2"), gnu::always_inline]] inline __m256i Step(int32_t S) {
    const uint8_t* L = Lower + 64 * S;
    const uint8_t* U = Upper + 64 * S;
    Prefetch(L, Ahead);
    Prefetch(U, Ahead);
    const __m256i V0 = _mm256_avg_epu8(THalver24Avx2::Load256(L), THalver24Avx2::Load256(U));
    const __m256i V1 =
        _mm256_avg_epu8(THalver24Avx2::Load256(L + 32), THalver24Avx2::Load256(U + 32));
    const __m256 A = _mm256_castsi256_ps(V0), B = _mm256_castsi256_ps(V1);
    const __m256i Even = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i Odd = _mm256_castps_si256(_mm256_shuffle_ps(A, B, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i Pixels =
        _mm256_permute4x64_epi64(_mm256_avg_epu8(Even, Odd), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * S), Pixels);
    return Pixels;
  }

  // The lit bits of step S's pixels, one to each, with the step halved now
  // (Halve) or read back from what it wrote; Counts takes -1 for each black
  // pixel.
  template <bool Halve>
  [[gnu::target("avx2"), gnu::always_inline]] inline uint64_t Lit(int32_t S, __m256i& Counts) {
    const __m256i Pixels = Halve ? Step(S) : THalver24Avx2::Load256(Out + 32 * S);
    const __m256i Black = _mm256_cmpeq_epi32(Pixels, _mm256_setzero_si256());
    Counts = _mm256_add_epi32(Counts, Black);
    return uint64_t(uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(Black))) ^ 0xFFu);
  }

  // The black count and lit pixels of the row's first Steps steps.
  template <bool Halve>
  [[gnu::target("avx2"), gnu::always_inline]] inline void TestSteps(TRowContent& R, int32_t Steps) {
    __m256i Counts = _mm256_setzero_si256();
    TLitSteps Steps8{8, 1};
    int32_t S = 0;
    for (; S < Steps; ++S)
      if (const uint64_t Bits = Lit<Halve>(S, Counts)) {
        Steps8.First(R, S++, Bits);
        break;
      }
    for (; S < Steps; ++S)
      if (const uint64_t Bits = Lit<Halve>(S, Counts); Bits != 0xFFu) Steps8.NotAllLit(S, Bits);
    Steps8.Finish(R, Steps);
    R.Black = NegatedSum(
        _mm_add_epi32(_mm256_castsi256_si128(Counts), _mm256_extracti128_si256(Counts, 1)));
  }
};

[[gnu::target("avx2"), gnu::always_inline]] inline bool HasZeroPixel(__m256i Least) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(Least, _mm256_setzero_si256())) != 0;
}

// The row's pixels past its last full step, the portable way.
[[gnu::target("avx2"), gnu::always_inline]] inline void FinishPixels32(const THalver32Avx2& H,
                                                                      TRowContent& R,
                                                                      int32_t Count) {
  for (int32_t G = Count / 8 * 8; G < Count; ++G) {
    uint32_t Bits[1];
    TPixel32::Halve(H.Lower, H.Upper, H.Out, G, Bits);
    if (Bits[0] == 0) {
      ++R.Black;
      continue;
    }
    if (R.Last < 0) R.First = G;
    R.Last = G;
  }
}

// The end of a 32-bit-pixel row whose first Steps steps are already halved
// into Out, with only the least pixel they wrote kept: none of them black when
// it had no zero pixel (ZeroPixel false), as in most rows of real pictures;
// otherwise the written bytes tell each step's black pixels. Then the row's
// last pixels, which the steps leave over, the portable way.
[[gnu::target("avx2"), gnu::always_inline]] inline TRowContent FinishRow32(THalver32Avx2& H,
                                                                          int32_t Count,
                                                                          bool ZeroPixel) {
  TRowContent R;
  const int32_t Steps = Count / 8;
  if (Steps > 0 && !ZeroPixel) {
    R.Black = 0;
    R.First = 0;
    R.Last = 8 * Steps - 1;
  } else {
    H.TestSteps<false>(R, Steps);
  }
  FinishPixels32(H, R, Count);
  return R;
}

// BlackAbove: the row before had black pixels, and this one most likely has
// too; it then tests each step as it goes. Otherwise the whole row is halved
// first keeping only the least pixel it wrote, as in the 24-bit AVX2 row (see
// FinishRow32).
[[gnu::target("avx2"), gnu::always_inline]] inline TRowContent HalveRow32Avx2(
    const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, size_t Ahead,
    bool BlackAbove) {
  THalver32Avx2 H{Lower, Upper, Out, Ahead};
  const int32_t Steps = Count / 8;
  if (BlackAbove) {
    TRowContent R;
    H.TestSteps<true>(R, Steps);
    FinishPixels32(H, R, Count);
    return R;
  }
  __m256i Least = _mm256_set1_epi8(-1);
  for (int32_t S = 0; S < Steps; ++S) Least = _mm256_min_epu32(Least, H.Step(S));
  return FinishRow32(H, Count, HasZeroPixel(Least));
}

// The even pixels (Odd false) or the odd ones, in order, of the 32 pixels
// that two registers of vertical means hold.
struct TPixels512 {
  alignas(64) uint32_t Index[16];
};

constexpr TPixels512 PixelsOf512(bool Odd) {
  TPixels512 P{};
  for (int32_t I = 0; I < 16; ++I) P.Index[I] = uint32_t(2 * I + (Odd ? 1 : 0));
  return P;
}

constexpr TPixels512 EvenPixels512 = PixelsOf512(false), OddPixels512 = PixelsOf512(true);

// 32-bit pixels with AVX-512: thirty-two source pixels of each row give
// sixteen output pixels, the even and odd pixels of the vertical means taken
// in order by two permutes; a step of eight left over runs the AVX2 way. A row
// after a row with black pixels is the AVX2 row's (see HalveRow32Avx2).
[[gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"), gnu::always_inline]]
inline TRowContent HalveRow32Avx512(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out,
                                    int32_t Count, size_t Ahead, bool BlackAbove) {
  if (BlackAbove) return HalveRow32Avx2(Lower, Upper, Out, Count, Ahead, true);
  THalver32Avx2 H{Lower, Upper, Out, Ahead};
  const __m512i Even = _mm512_load_si512(EvenPixels512.Index);
  const __m512i Odd = _mm512_load_si512(OddPixels512.Index);
  const int32_t Steps = Count / 8;
  __m512i Least = _mm512_set1_epi8(-1);
  int32_t S = 0;
  for (; S + 2 <= Steps; S += 2) {
    const uint8_t* L = Lower + 64 * S;
    const uint8_t* U = Upper + 64 * S;
    Prefetch(L, Ahead);
    Prefetch(L + 64, Ahead);
    Prefetch(U, Ahead);
    Prefetch(U + 64, Ahead);
    const __m512i V0 = _mm512_avg_epu8(_mm512_loadu_si512(L), _mm512_loadu_si512(U));
    const __m512i V1 = _mm512_avg_epu8(_mm512_loadu_si512(L + 64), _mm512_loadu_si512(U + 64));
    const __m512i Pixels = _mm512_avg_epu8(_mm512_permutex2var_epi32(V0, Even, V1),
                                           _mm512_permutex2var_epi32(V0, Odd, V1));
    _mm512_storeu_si512(Out + 32 * S, Pixels);
    // A full mask: gcc 12's unmasked minimum warns of an undefined input.
    Least = _mm512_maskz_min_epu32(0xFFFF, Least, Pixels);
  }
  bool ZeroPixel = _mm512_cmpeq_epi32_mask(Least, _mm512_setzero_si512()) != 0;
  if (S < Steps) ZeroPixel = HasZeroPixel(H.Step(S)) || ZeroPixel;
  return FinishRow32(H, Count, ZeroPixel);
}

// The last group of four pixels of a row, alone, the portable way.
void HalveLastFour24(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count,
                     TRowContent& R) {
  const int32_t G = Count / 4 - 1;
  uint32_t Bits[4];
  TPixel24::Halve(Lower, Upper, Out, G, Bits);
  for (int32_t K = 0; K < 4; ++K) {
    if (Bits[K] == 0) {
      ++R.Black;
      continue;
    }
    if (R.Last < 0) R.First = 4 * G + K;
    R.Last = 4 * G + K;
  }
}

[[gnu::target("ssse3"), gnu::force_align_arg_pointer]] TRowContent HalveRow24Ssse3(
    const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, size_t Ahead) {
  THalver24Ssse3 H{Lower, Upper, Out, Ahead};
  TRowContent R;
  TLitSteps Lit{8, 3};
  const int32_t Groups = Count / 8;
  int32_t P = 0;
  for (; P < Groups; ++P)
    if (const uint32_t Bits = H.Group(P)) {
      Lit.First(R, P++, Bits);
      break;
    }
  // Pointers from here on, as in the AVX2 row.
  const ptrdiff_t UpperOffset = Upper - Lower;
  const uint8_t* const End = Lower + 48 * Groups;
  uint8_t* O = Out + 24 * P;
  for (const uint8_t* L = Lower + 48 * P; L != End; L += 48, O += 24)
    if (const uint32_t Bits = H.GroupAt(L, L + UpperOffset, O); Bits != THalver24Ssse3::PixelBits)
      Lit.NotAllLit(int32_t((L - Lower) / 48), Bits);
  Lit.Finish(R, Groups);
  R.Black = H.Black;
  if (Count % 8 != 0) HalveLastFour24(Lower, Upper, Out, Count, R);
  return R;
}

// The lit pixels and black count of a 24-bit row whose first Count / 16 group
// pairs are already halved into Out: none of them black when the wordwise
// minimum of what they wrote had no zero word (ZeroWord false), as in most rows
// of real pictures; otherwise the written bytes tell each pair's black pixels.
// Then the row's last groups, which the pairs leave over.
[[gnu::target("avx2"), gnu::always_inline]] inline TRowContent FinishRow24(THalver24Avx2& H,
                                                                          int32_t Count,
                                                                          bool ZeroWord) {
  TRowContent R;
  const int32_t Pairs = Count / 16;
  if (Pairs > 0 && !ZeroWord) {
    R.First = 0;
    R.Last = 16 * Pairs - 1;
  } else if (Pairs > 0) {
    TLitSteps Lit{16, 3};
    int32_t Q = 0;
    for (; Q < Pairs; ++Q)
      if (const uint64_t Bits = H.LitFromOutput(H.Out + 48 * Q)) {
        Lit.First(R, Q++, Bits);
        break;
      }
    for (; Q < Pairs; ++Q)
      if (const uint64_t Bits = H.LitFromOutput(H.Out + 48 * Q); Bits != THalver24Avx2::PixelBits)
        Lit.NotAllLit(Q, Bits);
    Lit.Finish(R, Pairs);
  }
  R.Black = H.Black;
  if (const int32_t Groups = Count / 8; Groups % 2 != 0) {
    THalver24Ssse3 One{H.Lower, H.Upper, H.Out, H.Ahead};
    const uint32_t Lit = One.Group(Groups - 1);
    R.Black += One.Black;
    if (Lit != 0) {
      if (R.Last < 0) R.First = 8 * (Groups - 1) + __builtin_ctz(Lit) / 3;
      R.Last = 8 * (Groups - 1) + (31 - __builtin_clz(Lit)) / 3;
    }
  }
  if (Count % 8 != 0) HalveLastFour24(H.Lower, H.Upper, H.Out, Count, R);
  return R;
}

[[gnu::target("avx2"), gnu::always_inline]] inline bool HasZeroWord(__m256i Least) {
  return _mm256_movemask_epi8(_mm256_cmpeq_epi16(Least, _mm256_setzero_si256())) != 0;
}

[[gnu::target("avx2"), gnu::always_inline]] inline TRowContent HalveRow24Avx2(
    const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, size_t Ahead) {
  // One row pair ahead rather than two: timed faster for this row with the
  // picture in the caches (1280x1024 and 1920x1080), and no slower from
  // memory; the rows of the other paths keep the two.
  THalver24Avx2 H{Lower, Upper, Out, Ahead / 2};
  // The whole row first, keeping only the wordwise minimum of what it wrote,
  // which FinishRow24 takes. The pointers walk, the upper row at a fixed
  // distance from the lower, which the 32-bit build keeps in registers.
  const ptrdiff_t UpperOffset = Upper - Lower;
  const uint8_t* const End = Lower + 96 * (Count / 16);
  __m256i Least = _mm256_set1_epi8(-1);
  uint8_t* O = Out;
  for (const uint8_t* L = Lower; L != End; L += 96, O += 48)
    Least = _mm256_min_epu16(Least, H.HalveForWordsAt(L, L + UpperOffset, O));
  return FinishRow24(H, Count, HasZeroWord(Least));
}

// Where the bytes of one of the two output registers of a step of the
// AVX-512 24-bit row find their horizontal neighbours among the step's
// vertical means (192 bytes): the left source pixel's bytes or, Right, the
// right one's. Output pixel J's byte C is the mean of means 6J + C and
// 6J + 3 + C. The first register takes output bytes 0-63 from means 0-127;
// the second, Second, output bytes 64-95 from means 64-191, with its bytes
// 32-63 repeating its bytes 0-31 so that all of it can be tested.
struct TPermute512 {
  alignas(64) uint8_t Index[64];
};

constexpr TPermute512 Neighbours512(bool Second, bool Right) {
  TPermute512 P{};
  for (int32_t I = 0; I < 64; ++I) {
    const int32_t B = Second ? 64 + I % 32 : I;
    const int32_t Mean = 6 * (B / 3) + B % 3 + (Right ? 3 : 0) - (Second ? 64 : 0);
    P.Index[I] = uint8_t(Mean & 127);  // output byte 63's right neighbour wraps: see below
  }
  return P;
}

constexpr TPermute512 Left0 = Neighbours512(false, false), Right0 = Neighbours512(false, true);
constexpr TPermute512 Left1 = Neighbours512(true, false), Right1 = Neighbours512(true, true);

// Two group pairs at once with AVX-512 (F, BW, VL and VBMI): sixty-four source
// pixels (192 bytes) of each row give thirty-two output pixels (96 bytes).
// The byte permutes of VBMI take each output byte's two horizontal
// neighbours straight from the vertical means, five permutes where the AVX2
// row takes about twenty shuffles for the same pixels: with the picture in the
// caches the AVX2 row waits on its shuffles, this one on the caches. Output
// bytes 0-63 come from means 0-127 but one: byte 63's right neighbour is mean
// 129, which one more permute takes from the third register. The 64-bit build
// keeps all of it in registers, as in the AVX2 row (64-bit Windows aligns no
// stack for a 64-byte spill); the 32-bit build, with eight vector registers,
// keeps the indices on a frame it aligns itself.
[[gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"), gnu::always_inline]]
inline TRowContent HalveRow24Avx512(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out,
                                    int32_t Count, size_t Ahead) {
  THalver24Avx2 H{Lower, Upper, Out, Ahead / 2};  // one row pair ahead, as the AVX2 row
  const __m512i L0 = _mm512_load_si512(Left0.Index), R0 = _mm512_load_si512(Right0.Index);
  const __m512i L1 = _mm512_load_si512(Left1.Index), R1 = _mm512_load_si512(Right1.Index);
  const __m512i Mean129 = _mm512_set1_epi8(129 - 128);
  const ptrdiff_t UpperOffset = Upper - Lower;
  const uint8_t* const End = Lower + 192 * (Count / 32);
  __m512i Least = _mm512_set1_epi8(-1);
  const uint8_t* L = Lower;
  uint8_t* O = Out;
  for (; L != End; L += 192, O += 96) {
    const uint8_t* U = L + UpperOffset;
    Prefetch(L, H.Ahead);
    Prefetch(L + 64, H.Ahead);
    Prefetch(L + 128, H.Ahead);
    Prefetch(U, H.Ahead);
    Prefetch(U + 64, H.Ahead);
    Prefetch(U + 128, H.Ahead);
    const __m512i V0 = _mm512_avg_epu8(_mm512_loadu_si512(L), _mm512_loadu_si512(U));
    const __m512i V1 = _mm512_avg_epu8(_mm512_loadu_si512(L + 64), _mm512_loadu_si512(U + 64));
    const __m512i V2 = _mm512_avg_epu8(_mm512_loadu_si512(L + 128), _mm512_loadu_si512(U + 128));
    const __m512i Right = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(V0, R0, V1),
                                                       uint64_t(1) << 63, Mean129, V2);
    const __m512i Out0 = _mm512_avg_epu8(_mm512_permutex2var_epi8(V0, L0, V1), Right);
    const __m512i Out1 = _mm512_avg_epu8(_mm512_permutex2var_epi8(V1, L1, V2),
                                         _mm512_permutex2var_epi8(V1, R1, V2));
    _mm512_storeu_si512(O, Out0);
    // Out1's low half (a plain 32-byte store); gcc 12's own cast warns of an
    // undefined upper half.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(O + 64),
                        _mm512_maskz_extracti64x4_epi64(0xFF, Out1, 0));
    // Every pixel holds a whole 16-bit word of Out0 or Out1 (bytes 0-1, 4-5,
    // 6-7 and 10-11 of every twelve), zero when it is black.
    Least = _mm512_min_epu16(Least, _mm512_min_epu16(Out0, Out1));
  }
  bool ZeroWord = _mm512_cmpeq_epi16_mask(Least, _mm512_setzero_si512()) != 0;
  // A group pair left over, the AVX2 way.
  if ((Count / 16) % 2 != 0)
    ZeroWord = HasZeroWord(H.HalveForWordsAt(L, L + UpperOffset, O)) || ZeroWord;
  return FinishRow24(H, Count, ZeroWord);
}

template <typename TPixel>
TRowContent HalveRowSsse3(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count,
                          bool InPlace, size_t Ahead, bool BlackAbove) {
  if (Count % 4 != 0)
    return HalveRowPortable<TPixel>(Lower, Upper, Out, Count, InPlace, Ahead, BlackAbove);
  if constexpr (TPixel::Size == 4)
    return HalveRow32Sse2(Lower, Upper, Out, Count, Ahead);
  else
    return HalveRow24Ssse3(Lower, Upper, Out, Count, Ahead);
}

template <typename TPixel>
TRowContent HalveRowSse2(const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count,
                         bool InPlace, size_t Ahead, bool BlackAbove) {
  if (Count % 4 != 0)
    return HalveRowPortable<TPixel>(Lower, Upper, Out, Count, InPlace, Ahead, BlackAbove);
  if constexpr (TPixel::Size == 4)
    return HalveRow32Sse2(Lower, Upper, Out, Count, Ahead);
  else
    return HalveRow24Sse2(Lower, Upper, Out, Count, Ahead);
}

bool ProcessorHasSse2() {
#if defined(__x86_64__)
  return true;
#else
  unsigned A = 0, B = 0, C = 0, D = 0;
  return __get_cpuid(1, &A, &B, &C, &D) != 0 && (D & bit_SSE2) != 0;
#endif
}

bool ProcessorHasSsse3() {
  unsigned A = 0, B = 0, C = 0, D = 0;
  return ProcessorHasSse2() && __get_cpuid(1, &A, &B, &C, &D) != 0 && (C & bit_SSSE3) != 0;
}

// Also asks whether the system saves the 256-bit registers.
bool ProcessorHasAvx2() {
  __builtin_cpu_init();  // the answer may be asked for before static constructors ran
  return __builtin_cpu_supports("avx2") != 0;
}

// AVX-512 F, BW, VL and VBMI, with the system saving the 512-bit registers.
bool ProcessorHasAvx512() {
  return ProcessorHasAvx2() && __builtin_cpu_supports("avx512f") != 0 &&
         __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0;
}

#else

bool ProcessorHasSse2() { return false; }
bool ProcessorHasSsse3() { return false; }
bool ProcessorHasAvx2() { return false; }
bool ProcessorHasAvx512() { return false; }

#endif

// The grouped pass: the rows that hold the picture (which sits at the top of
// the storage), each over SrcWidth rounded up to 8 source pixels. For 32-bit
// storage 2 or 4 pixels wide that width is cut to the storage's own, which
// gives the same mean pixel by pixel without reading or writing past the rows.
// Each row learns whether the one before it had black pixels, which a row may
// take as a guess about its own.
template <typename TPixel, typename TRowHalver>
[[gnu::always_inline]] inline void GroupedPass(TTexture& T, TRowHalver HalveRowWith) {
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
  bool BlackAbove = false;
  for (int32_t I = 0; I < Rows; ++I) {
    const size_t K = size_t(Skip + I);
    uint8_t* Out = T.Pixels + K * OutPitch;
    const uint8_t* Lower = T.Pixels + 2 * K * InPitch;
    const uint8_t* Upper = Lower + InPitch;
    const TRowContent R = HalveRowWith(Lower, Upper, Out, Count, Out + OutBytes > Lower,
                                       I + 2 < Rows ? 4 * InPitch : 0, BlackAbove);
    BlackAbove = R.Black > 0;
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

#if defined(__i386__) || defined(__x86_64__)

// The AVX2 and AVX-512 passes inline their rows: one call for each row (its
// frame aligned for the wide registers, the constants loaded again, the
// row's end tested) cost about a tenth of the halving's time. Inlined, the
// rows still spill no wide register, which 64-bit Windows' 16-byte stack
// alignment could not hold.
template <typename TPixel>
struct TRowsAvx2 {
  [[gnu::target("avx2")]] inline TRowContent operator()(const uint8_t* Lower,
                                                        const uint8_t* Upper, uint8_t* Out,
                                                        int32_t Count, bool InPlace,
                                                        size_t Ahead, bool BlackAbove) const {
    if (Count % 4 != 0)
      return HalveRowPortable<TPixel>(Lower, Upper, Out, Count, InPlace, Ahead, BlackAbove);
    if constexpr (TPixel::Size == 4)
      return HalveRow32Avx2(Lower, Upper, Out, Count, Ahead, BlackAbove);
    else
      return HalveRow24Avx2(Lower, Upper, Out, Count, Ahead);
  }
};

template <typename TPixel>
[[gnu::target("avx2"), gnu::force_align_arg_pointer]] void GroupedPassAvx2(TTexture& T) {
  GroupedPass<TPixel>(T, TRowsAvx2<TPixel>{});
}

template <typename TPixel>
struct TRowsAvx512 {
  [[gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")]] inline TRowContent operator()(
      const uint8_t* Lower, const uint8_t* Upper, uint8_t* Out, int32_t Count, bool InPlace,
      size_t Ahead, bool BlackAbove) const {
    if (Count % 4 != 0)
      return HalveRowPortable<TPixel>(Lower, Upper, Out, Count, InPlace, Ahead, BlackAbove);
    if constexpr (TPixel::Size == 4)
      return HalveRow32Avx512(Lower, Upper, Out, Count, Ahead, BlackAbove);
    else
      return HalveRow24Avx512(Lower, Upper, Out, Count, Ahead);
  }
};

template <typename TPixel>
[[gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi"), gnu::force_align_arg_pointer]] void
GroupedPassAvx512(TTexture& T) {
  GroupedPass<TPixel>(T, TRowsAvx512<TPixel>{});
}

#endif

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

const char* HalvingPathName(EHalvingPath Path) {
  switch (Path) {
    case EHalvingPath::Sse2:
      return "sse2";
    case EHalvingPath::Ssse3:
      return "ssse3";
    case EHalvingPath::Avx2:
      return "avx2";
    case EHalvingPath::Avx512:
      return "avx512";
    default:
      return "portable";
  }
}

bool HalvingPathAvailable(EHalvingPath Path) {
  static const bool Sse2 = ProcessorHasSse2();
  static const bool Ssse3 = ProcessorHasSsse3();
  static const bool Avx2 = ProcessorHasAvx2();
  static const bool Avx512 = ProcessorHasAvx512();
  switch (Path) {
    case EHalvingPath::Portable:
      return true;
    case EHalvingPath::Sse2:
      return Sse2;
    case EHalvingPath::Ssse3:
      return Ssse3;
    case EHalvingPath::Avx2:
      return Avx2;
    case EHalvingPath::Avx512:
      return Avx512;
  }
  return false;
}

void HalveImage(TTexture& T, EHalvingPath Path) {
  T.BlackCount = 0;
  T.ContentBox = TPictureBox{NoContent, -1, -1, -1};
  if (T.PotWidth >= 2 && T.PotHeight >= 2 && T.Pixels != nullptr) {
    if (!HalvingPathAvailable(Path)) Path = EHalvingPath::Portable;
    if (T.Kind == 2 || T.PotWidth >= 8) {
      auto Pass = [&](auto Pixel) {
        using TPixel = decltype(Pixel);
#if defined(__i386__) || defined(__x86_64__)
        if (Path == EHalvingPath::Avx512) return GroupedPassAvx512<TPixel>(T);
        if (Path == EHalvingPath::Avx2) return GroupedPassAvx2<TPixel>(T);
        if (Path == EHalvingPath::Ssse3) return GroupedPass<TPixel>(T, HalveRowSsse3<TPixel>);
        if (Path == EHalvingPath::Sse2) return GroupedPass<TPixel>(T, HalveRowSse2<TPixel>);
#endif
        GroupedPass<TPixel>(T, HalveRowPortable<TPixel>);
      };
      if (T.Kind == 2)
        Pass(TPixel32{});
      else
        Pass(TPixel24{});
    } else {
      NarrowPass24(T);
    }
    T.SrcWidth /= 2;
    T.SrcHeight /= 2;
    T.PotWidth /= 2;
    T.PotHeight /= 2;
  }
  if (T.ContentBox.MinX == NoContent) T.ContentBox = TPictureBox{0, T.SrcWidth, 0, T.SrcHeight};
}

EHalvingPath FastestHalvingPath() {
  for (EHalvingPath Path : {EHalvingPath::Avx512, EHalvingPath::Avx2, EHalvingPath::Ssse3,
                            EHalvingPath::Sse2})
    if (HalvingPathAvailable(Path)) return Path;
  return EHalvingPath::Portable;
}

void HalveImage(TTexture& T) { HalveImage(T, FastestHalvingPath()); }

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
