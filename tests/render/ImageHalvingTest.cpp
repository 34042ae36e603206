#include "render/ImageHalving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using TBox = std::array<int32_t, 4>;  // MinX, MaxX, MinRow, MaxRow

TBox BoxOf(const TPictureBox& B) { return {B.MinX, B.MaxX, B.MinRow, B.MaxRow}; }

int PixelSize(uint8_t Kind) { return Kind == 2 ? 4 : 3; }

int RowPitch(uint8_t Kind, int PotWidth) {
  return Kind == 2 ? PotWidth * 4 : (PotWidth * 3 + 3) / 4 * 4;
}

// A picture in storage sized exactly, so ASan sees any access past its end.
struct TPicture {
  TTexture T;
  std::vector<uint8_t> Storage;

  TPicture(uint8_t Kind, int SrcWidth, int SrcHeight, int PotWidth, int PotHeight)
      : Storage(size_t(RowPitch(Kind, PotWidth)) * PotHeight) {
    T.Kind = Kind;
    T.SrcWidth = SrcWidth;
    T.SrcHeight = SrcHeight;
    T.PotWidth = PotWidth;
    T.PotHeight = PotHeight;
    T.Pixels = Storage.data();
  }
  // Pixel (X, Y) of the source storage, Y counted in memory from the bottom.
  uint8_t* Source(int X, int Y) {
    return &Storage[size_t(Y) * RowPitch(T.Kind, T.PotWidth) + size_t(X) * PixelSize(T.Kind)];
  }
  // Output pixel (X, Y) after halving: unpadded rows of the halved width.
  const uint8_t* Output(int X, int Y) const {
    return &Storage[(size_t(Y) * T.PotWidth + X) * PixelSize(T.Kind)];
  }
};

struct TExpected {
  std::vector<uint8_t> Storage;
  int32_t BlackCount = 0;
  TPictureBox Box;
  int32_t SrcWidth, SrcHeight, PotWidth, PotHeight;
};

// The halving written out plainly, from an untouched copy of the source.
TExpected ReferenceHalve(uint8_t Kind, int SrcW, int SrcH, int PotW, int PotH,
                         const std::vector<uint8_t>& Src) {
  TExpected E{Src, 0, {0, SrcW, 0, SrcH}, SrcW, SrcH, PotW, PotH};
  if (PotW < 2 || PotH < 2) return E;
  E.SrcWidth = SrcW / 2;
  E.SrcHeight = SrcH / 2;
  E.PotWidth = PotW / 2;
  E.PotHeight = PotH / 2;
  E.Box = {0, E.SrcWidth, 0, E.SrcHeight};
  const int Px = PixelSize(Kind);
  const int Pitch = RowPitch(Kind, PotW);
  const int OutPitch = PotW / 2 * Px;
  auto At = [&](int X, int Y, int C) -> int { return Src[size_t(Y) * Pitch + X * Px + C]; };

  if (Kind != 2 && PotW < 8) {
    for (int Y = 0; Y < PotH / 2; ++Y)
      for (int X = 0; X < PotW / 2; ++X)
        for (int C = 0; C < 3; ++C)
          E.Storage[size_t(Y) * OutPitch + X * 3 + C] =
              uint8_t((At(2 * X, 2 * Y, C) + At(2 * X + 1, 2 * Y, C) + At(2 * X, 2 * Y + 1, C) +
                       At(2 * X + 1, 2 * Y + 1, C)) /
                      4);
    return E;
  }

  const int Rows = (SrcH + 1) / 2;
  const int Columns = std::min((SrcW + 7) / 8 * 8, PotW) / 2;
  const int Skip = PotH / 2 - Rows;
  int MinX = INT_MAX, MaxX = -1, MinRow = INT_MAX, MaxRow = -1;
  for (int Y = Skip; Y < Skip + Rows; ++Y) {
    for (int X = 0; X < Columns; ++X) {
      bool Black = true;
      for (int C = 0; C < Px; ++C) {
        const int Left = (At(2 * X, 2 * Y, C) + At(2 * X, 2 * Y + 1, C) + 1) / 2;
        const int Right = (At(2 * X + 1, 2 * Y, C) + At(2 * X + 1, 2 * Y + 1, C) + 1) / 2;
        const int V = (Left + Right + 1) / 2;
        E.Storage[size_t(Y) * OutPitch + X * Px + C] = uint8_t(V);
        Black = Black && V == 0;
      }
      if (Black) {
        ++E.BlackCount;
        continue;
      }
      const int FromTop = Skip + Rows - Y;
      MinX = std::min(MinX, X);
      MaxX = std::max(MaxX, X);
      MinRow = std::min(MinRow, FromTop);
      MaxRow = std::max(MaxRow, FromTop);
    }
  }
  E.Box = MaxX < 0 ? TPictureBox{0, 0, 0, 0} : TPictureBox{MinX, MaxX, MinRow, MaxRow};
  return E;
}

enum class TFill { Dense, Sparse };

struct TCase {
  uint8_t Kind;
  int SrcW, SrcH, PotW, PotH;
};

std::string CaseName(const testing::TestParamInfo<TCase>& Info) {
  const TCase& C = Info.param;
  return (C.Kind == 2 ? "Bgra" : "Bgr") + std::to_string(C.SrcW) + "x" + std::to_string(C.SrcH) +
         "In" + std::to_string(C.PotW) + "x" + std::to_string(C.PotH);
}

// Dense: random bytes with a quarter of the pixels black. Sparse: black with a
// few faint pixels, so single bytes of 1 decide the black count and the box.
void FillRandom(TPicture& P, TFill Fill, uint32_t Seed) {
  std::mt19937 Random(Seed);
  const int Px = PixelSize(P.T.Kind);
  for (int Y = 0; Y < P.T.PotHeight; ++Y)
    for (int X = 0; X < P.T.PotWidth; ++X) {
      uint8_t* Pixel = P.Source(X, Y);
      const bool Lit = Fill == TFill::Dense ? Random() % 4 != 0 : Random() % 23 == 0;
      for (int C = 0; C < Px; ++C)
        Pixel[C] = !Lit ? 0 : Fill == TFill::Dense ? uint8_t(Random()) : uint8_t(Random() % 2);
    }
  // DIB row padding of 24-bit storage holds whatever the copy left.
  const int Pitch = RowPitch(P.T.Kind, P.T.PotWidth);
  for (int Y = 0; Y < P.T.PotHeight; ++Y)
    for (int B = P.T.PotWidth * Px; B < Pitch; ++B) P.Storage[size_t(Y) * Pitch + B] = 0xA5;
}

// The paths this processor can run; each must give the reference's bytes.
std::vector<EHalvingPath> Paths() {
  std::vector<EHalvingPath> P = {EHalvingPath::Portable};
  for (EHalvingPath Fast : {EHalvingPath::Sse2, EHalvingPath::Ssse3, EHalvingPath::Avx2,
                            EHalvingPath::Avx512})
    if (HalvingPathAvailable(Fast)) P.push_back(Fast);
  return P;
}

void ExpectLikeReference(const TCase& C, TFill Fill, uint32_t Seed, EHalvingPath Path) {
  SCOPED_TRACE(testing::Message() << int(C.Kind) << " " << C.SrcW << "x" << C.SrcH << " in " << C.PotW
                                  << "x" << C.PotH << (Fill == TFill::Dense ? " dense" : " sparse")
                                  << " seed " << Seed << " " << HalvingPathName(Path));
  TPicture P(C.Kind, C.SrcW, C.SrcH, C.PotW, C.PotH);
  FillRandom(P, Fill, Seed * 7919u + uint32_t(C.PotW * 31 + C.SrcH));
  const TExpected E = ReferenceHalve(C.Kind, C.SrcW, C.SrcH, C.PotW, C.PotH, P.Storage);
  HalveImage(P.T, Path);
  EXPECT_EQ(P.T.BlackCount, E.BlackCount);
  EXPECT_EQ(BoxOf(P.T.ContentBox), BoxOf(E.Box));
  EXPECT_EQ(P.T.SrcWidth, E.SrcWidth);
  EXPECT_EQ(P.T.SrcHeight, E.SrcHeight);
  EXPECT_EQ(P.T.PotWidth, E.PotWidth);
  EXPECT_EQ(P.T.PotHeight, E.PotHeight);
  // The whole storage: written rows and every byte the halving must leave.
  EXPECT_TRUE(P.Storage == E.Storage);
  for (const uint8_t* Work : {P.T.FirstContent, P.T.LastContent})
    if (Work != nullptr) {
      EXPECT_GE(Work, P.Storage.data());
      EXPECT_LT(Work, P.Storage.data() + P.Storage.size());
    }
}

int NextPowerOf2(int N) {
  int P = 1;
  while (P < N) P *= 2;
  return P;
}

class HalveImageRandom : public testing::TestWithParam<TCase> {};

TEST_P(HalveImageRandom, MatchesReference) {
  for (EHalvingPath Path : Paths())
    for (TFill Fill : {TFill::Dense, TFill::Sparse})
      for (uint32_t Seed : {1u, 2u, 3u}) ExpectLikeReference(GetParam(), Fill, Seed, Path);
}

// Every picture width from 1 to 67, in storage of its own width and twice
// that (so the rows stop short of the storage's), over heights that fill the
// storage (the first output row then shares bytes with its source) or leave
// rows below: the SIMD rows take pixels in groups of four and eight and the
// portable rest, and must not touch a byte past their output.
TEST(HalveImagePaths, EveryWidthUpTo67MatchesReference) {
  for (EHalvingPath Path : Paths())
    for (uint8_t Kind : {uint8_t(1), uint8_t(2)})
      for (int W = 1; W <= 67; ++W)
        for (int PotW : {NextPowerOf2(W), 2 * NextPowerOf2(W)})
          for (const auto& [H, PotH] : {std::pair{3, 4}, std::pair{5, 8}, std::pair{8, 8}})
            for (TFill Fill : {TFill::Dense, TFill::Sparse})
              ExpectLikeReference(TCase{Kind, W, H, PotW, PotH}, Fill, uint32_t(W), Path);
}

TEST(HalveImagePaths, LargeOddPicturesMatchReference) {
  for (EHalvingPath Path : Paths())
    for (uint8_t Kind : {uint8_t(1), uint8_t(2)})
      for (const TCase& C : {TCase{Kind, 1001, 751, 1024, 1024}, TCase{Kind, 1279, 1023, 2048, 1024},
                             TCase{Kind, 1917, 1079, 2048, 2048}})
        for (TFill Fill : {TFill::Dense, TFill::Sparse}) ExpectLikeReference(C, Fill, 9, Path);
}

// A picture black but for one faint pixel, at each place of a row: the first
// and last content of every path's groups.
TEST(HalveImagePaths, SingleLitPixelAnywhereGivesItsBox) {
  for (EHalvingPath Path : Paths())
    for (uint8_t Kind : {uint8_t(1), uint8_t(2)})
      for (int X = 0; X < 36; ++X) {
        SCOPED_TRACE(testing::Message() << int(Kind) << " x " << X << " " << HalvingPathName(Path));
        TPicture P(Kind, 72, 4, 128, 4);
        P.Source(2 * X + X % 2, 2 + X % 2)[X % PixelSize(Kind)] = 1;
        HalveImage(P.T, Path);
        EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{X, X, 1, 1}));
        EXPECT_EQ(P.T.BlackCount, 2 * 36 - 1);
        EXPECT_EQ(P.T.FirstContent, P.Output(X, 1));
        EXPECT_EQ(P.T.LastContent, P.Output(X, 1));
      }
}

// Lit runs of output pixels on black, starting and ending on and off the
// groups' edges, holes in them, runs to the row's end and a lone pixel after
// a run: rows find their last lit pixel from the groups that were not all lit.
TEST(HalveImagePaths, LitRunsGiveTheirBox) {
  using TRuns = std::vector<std::pair<int, int>>;  // first and last output column
  const TRuns Cases[] = {{{0, 99}},          {{0, 15}},          {{0, 16}},
                         {{5, 47}},          {{16, 63}},         {{17, 80}},
                         {{31, 96}},         {{40, 99}},         {{0, 49}, {51, 99}},
                         {{10, 62}},         {{10, 47}, {70, 70}}, {{3, 3}, {20, 95}},
                         {{0, 31}, {33, 47}, {64, 64}}};
  for (EHalvingPath Path : Paths())
    for (uint8_t Kind : {uint8_t(1), uint8_t(2)})
      for (const TRuns& Runs : Cases) {
        SCOPED_TRACE(testing::Message() << int(Kind) << " " << HalvingPathName(Path) << " runs from "
                                        << Runs.front().first << " to " << Runs.back().second);
        TPicture P(Kind, 200, 4, 256, 4);
        for (const auto& [From, To] : Runs)
          for (int X = 2 * From; X <= 2 * To + 1; ++X)
            for (int Y : {2, 3}) std::memset(P.Source(X, Y), 0x40, size_t(PixelSize(Kind)));
        const TExpected E = ReferenceHalve(Kind, 200, 4, 256, 4, P.Storage);
        HalveImage(P.T, Path);
        EXPECT_EQ(BoxOf(P.T.ContentBox), BoxOf(E.Box));
        EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{Runs.front().first, Runs.back().second, 1, 1}));
        EXPECT_EQ(P.T.BlackCount, E.BlackCount);
        EXPECT_TRUE(P.Storage == E.Storage);
        EXPECT_EQ(P.T.LastContent, P.Output(Runs.back().second, 1));
      }
}

// Odd and tiny pictures, full and partly filled storage (a full one makes the
// first output row share bytes with its source), storage 1 pixel wide or
// high, and 32-bit storage 2 or 4 pixels wide.
constexpr TCase RandomCases[] = {
    {2, 1, 1, 1, 1},     {2, 1, 5, 1, 8},      {2, 5, 1, 8, 1},     {2, 1, 1, 2, 2},
    {2, 2, 2, 2, 2},     {2, 2, 3, 2, 4},      {2, 1, 7, 2, 8},     {2, 3, 3, 4, 4},
    {2, 4, 4, 4, 4},     {2, 4, 5, 4, 8},      {2, 3, 16, 4, 16},   {2, 5, 5, 8, 8},
    {2, 8, 8, 8, 8},     {2, 9, 5, 16, 8},     {2, 10, 10, 16, 16}, {2, 16, 4, 16, 4},
    {2, 17, 33, 32, 64}, {2, 31, 31, 32, 32},  {2, 32, 32, 32, 32}, {2, 33, 63, 64, 64},
    {2, 0, 0, 8, 8},     {2, 100, 75, 128, 128}, {2, 200, 1, 256, 2},
    {1, 1, 1, 1, 1},     {1, 1, 5, 1, 8},      {1, 5, 1, 8, 1},     {1, 1, 1, 2, 2},
    {1, 2, 2, 2, 2},     {1, 2, 3, 2, 4},      {1, 3, 3, 4, 4},     {1, 4, 4, 4, 4},
    {1, 3, 7, 4, 8},     {1, 5, 5, 8, 8},      {1, 8, 8, 8, 8},     {1, 9, 5, 16, 8},
    {1, 10, 10, 16, 16}, {1, 17, 33, 32, 64},  {1, 31, 31, 32, 32}, {1, 32, 32, 32, 32},
    {1, 33, 63, 64, 64}, {1, 0, 0, 8, 8},      {1, 100, 75, 128, 128}, {1, 800, 600, 1024, 1024},
    {3, 7, 7, 8, 8},  // any kind but 2 is 24-bit
};
INSTANTIATE_TEST_SUITE_P(Sizes, HalveImageRandom, testing::ValuesIn(RandomCases), CaseName);

TEST(HalveImage, StorageOnePixelWideOrHighIsLeftAsItIs) {
  for (const TCase& C : {TCase{2, 1, 6, 1, 8}, TCase{1, 7, 1, 8, 1}, TCase{1, 1, 1, 1, 1}}) {
    TPicture P(C.Kind, C.SrcW, C.SrcH, C.PotW, C.PotH);
    FillRandom(P, TFill::Dense, 5);
    const std::vector<uint8_t> Before = P.Storage;
    P.T.BlackCount = 99;
    HalveImage(P.T);
    EXPECT_EQ(P.T.BlackCount, 0);
    EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{0, C.SrcW, 0, C.SrcH}));
    EXPECT_EQ(P.T.PotWidth, C.PotW);
    EXPECT_EQ(P.T.PotHeight, C.PotH);
    EXPECT_EQ(P.T.SrcWidth, C.SrcW);
    EXPECT_TRUE(P.Storage == Before);
  }
}

TEST(HalveImage, TwoByTwoBgrGivesTruncatedMeanAndWholeBox) {
  TPicture P(1, 2, 2, 2, 2);  // rows of 8 bytes: 6 of pixels, 2 of padding
  const uint8_t Bytes[4][3] = {{0, 10, 255}, {0, 11, 255}, {0, 11, 254}, {1, 11, 255}};
  std::memcpy(P.Source(0, 0), Bytes[0], 3);
  std::memcpy(P.Source(1, 0), Bytes[1], 3);
  std::memcpy(P.Source(0, 1), Bytes[2], 3);
  std::memcpy(P.Source(1, 1), Bytes[3], 3);
  HalveImage(P.T);
  EXPECT_EQ(P.Storage[0], 0);
  EXPECT_EQ(P.Storage[1], 10);
  EXPECT_EQ(P.Storage[2], 254);
  EXPECT_EQ(P.T.BlackCount, 0);
  EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{0, 1, 0, 1}));
  EXPECT_EQ(P.T.SrcWidth, 1);
  EXPECT_EQ(P.T.SrcHeight, 1);
  EXPECT_EQ(P.T.PotWidth, 1);
  EXPECT_EQ(P.T.PotHeight, 1);
}

TEST(HalveImage, AllBlackBgraCountsEveryOutputPixel) {
  TPicture P(2, 16, 4, 16, 4);
  HalveImage(P.T);
  EXPECT_EQ(P.T.BlackCount, 16);
  EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{0, 0, 0, 0}));
}

TEST(HalveImage, PartlyFilledStorageWritesOnlyThePictureRows) {
  TPicture P(2, 10, 10, 16, 16);
  std::fill(P.Storage.begin(), P.Storage.end(), uint8_t(0x40));
  HalveImage(P.T);
  EXPECT_EQ(P.T.BlackCount, 0);
  EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{0, 7, 1, 5}));
  EXPECT_EQ(P.T.SrcWidth, 5);
  EXPECT_EQ(P.T.PotWidth, 8);

  // Output rows 3 to 7, 8 pixels each, come from the picture's rows 6 to 15;
  // the rows below keep their source bytes.
  TPicture Black(2, 10, 10, 16, 16);
  std::fill(Black.Storage.begin(), Black.Storage.end(), uint8_t(0x40));
  std::fill(Black.Source(0, 6), Black.Source(0, 16), uint8_t(0));
  HalveImage(Black.T);
  EXPECT_EQ(Black.T.BlackCount, 40);
  EXPECT_EQ(*Black.Output(0, 2), 0x40);  // not written
  EXPECT_EQ(*Black.Output(7, 7), 0);
}

// Rounding-up means in the grouped passes against the truncating narrow pass.
TEST(HalveImage, GroupedMeansRoundUpNarrowMeanTruncates) {
  for (uint8_t Kind : {uint8_t(1), uint8_t(2)}) {
    TPicture P(Kind, 8, 2, 8, 2);
    P.Source(0, 0)[0] = 1;  // pair 1, 2 above each other
    P.Source(0, 1)[0] = 2;
    P.Source(1, 0)[0] = 1;
    P.Source(1, 1)[0] = 2;
    P.Source(3, 1)[1] = 1;  // 0, 0, 0, 1
    HalveImage(P.T);
    EXPECT_EQ(P.Output(0, 0)[0], 2) << int(Kind);
    EXPECT_EQ(P.Output(1, 0)[1], 1) << int(Kind);
    EXPECT_EQ(P.T.BlackCount, 2) << int(Kind);
    EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{0, 1, 1, 1})) << int(Kind);
  }
  TPicture Narrow(1, 4, 2, 4, 2);
  Narrow.Source(1, 1)[1] = 1;
  HalveImage(Narrow.T);
  EXPECT_EQ(Narrow.Output(0, 0)[1], 0);
}

TEST(HalveImage, ContentAtAnyPositionOfABgrGroupOfFour) {
  for (int X = 0; X < 4; ++X) {
    TPicture P(1, 16, 2, 16, 2);
    P.Source(2 * X + 1, 0)[2] = 200;
    HalveImage(P.T);
    EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{X, X, 1, 1}));
    EXPECT_EQ(P.T.BlackCount, 7);
    EXPECT_EQ(P.T.FirstContent, P.Output(X, 0));
    EXPECT_EQ(P.T.LastContent, P.Output(X, 0));
  }
}

// Rows are counted from 1 at the picture's top; the picture sits at the top of
// bottom-up storage.
TEST(HalveImage, BoxRowsCountFromThePictureTop) {
  TPicture P(2, 8, 8, 8, 16);
  P.Source(5, 15)[3] = 9;  // top row of storage: output row 7, row 1 from the top
  P.Source(2, 10)[0] = 9;  // output row 5, row 3
  HalveImage(P.T);
  EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{1, 2, 1, 3}));
  EXPECT_EQ(P.T.BlackCount, 4 * 4 - 2);
}

// Only 2 or 4 pixels: the mean of the grouped pass pixel by pixel, inside the
// rows (the random cases check every byte under ASan with exact storage).
TEST(HalveImage, NarrowBgraStorageHalvesWithinItsRows) {
  TPicture P(2, 3, 3, 4, 4);
  const uint8_t Lit[4] = {1, 2, 3, 4};
  std::memcpy(P.Source(3, 2), Lit, 4);
  HalveImage(P.T);
  EXPECT_EQ(P.T.BlackCount, 3);
  EXPECT_EQ(BoxOf(P.T.ContentBox), (TBox{1, 1, 1, 1}));
  EXPECT_EQ(P.Output(1, 1)[3], 1);
  EXPECT_EQ(P.T.PotWidth, 2);
  EXPECT_EQ(P.T.SrcWidth, 1);
}

TEST(HalveImage, NoStorageIsNotHalved) {
  TTexture T;
  T.Kind = 2;
  T.SrcWidth = T.SrcHeight = T.PotWidth = T.PotHeight = 8;
  HalveImage(T);
  EXPECT_EQ(T.PotWidth, 8);
  EXPECT_EQ(BoxOf(T.ContentBox), (TBox{0, 8, 0, 8}));
}

TEST(StorageRowPitch, DibPitchFor24BitRows) {
  EXPECT_EQ(StorageRowPitch(2, 2), 8u);
  EXPECT_EQ(StorageRowPitch(1, 1), 4u);
  EXPECT_EQ(StorageRowPitch(1, 2), 8u);
  EXPECT_EQ(StorageRowPitch(1, 4), 12u);
  EXPECT_EQ(StorageRowPitch(3, 1024), 3072u);
}

// Region to alpha -----------------------------------------------------------

std::vector<uint8_t> ReferenceAlpha(std::vector<uint8_t> Storage, int W, int H,
                                    const std::vector<TRegionRect>& Rects) {
  const long long Size = (long long)W * H * 4;
  for (const TRegionRect& R : Rects)
    for (long long Y = (long long)H - R.Bottom - 1; Y <= (long long)H - R.Top - 1; ++Y)
      for (long long X = R.Left; X <= R.Right; ++X) {
        const long long Offset = (Y * W + X) * 4 + 3;
        if (Offset >= 0 && Offset < Size) Storage[size_t(Offset)] = 255;
      }
  return Storage;
}

// 32-bit storage W x H as a capture's DIB, with random bytes.
struct TRegionPicture : TPicture {
  TRegionPicture(int W, int H) : TPicture(2, W, H, W, H) {
    T.DibWidth = W;
    T.DibHeight = H;
    std::mt19937 Random(11);
    for (uint8_t& B : Storage) B = uint8_t(Random() % 200);
  }
};

TEST(RegionToAlpha, RectangleTakesOneMoreRowAndColumn) {
  TRegionPicture P(4, 4);
  const std::vector<uint8_t> Before = P.Storage;
  const TRegionRect Rect{0, 0, 2, 1};  // the window's top row, columns 0 and 1
  RegionToAlpha(P.T, std::span(&Rect, 1));
  for (int Y = 0; Y < 4; ++Y)
    for (int X = 0; X < 4; ++X) {
      const uint8_t* Pixel = P.Source(X, Y);
      const bool Inside = Y >= 2 && X <= 2;
      EXPECT_EQ(Pixel[3], Inside ? 255 : Before[size_t(Y * 4 + X) * 4 + 3]) << X << "," << Y;
      EXPECT_EQ(std::memcmp(Pixel, &Before[size_t(Y * 4 + X) * 4], 3), 0);
    }
}

TEST(RegionToAlpha, RectanglesOnAndPastTheEdgesMatchReference) {
  std::mt19937 Random(3);
  for (const auto& [W, H] : {std::pair{8, 8}, std::pair{16, 4}, std::pair{1, 5}, std::pair{64, 32}}) {
    TRegionPicture P(W, H);
    std::vector<TRegionRect> Rects = {{0, 0, W, H},       {-3, -2, 2, 1},     {W - 1, H - 1, W + 5, H + 3},
                                      {W, 0, W, 0},       {-10, H, -1, H + 1}, {W + 100, -50, W + 200, -40}};
    for (int I = 0; I < 40; ++I) {
      const int L = int(Random() % (W + 6)) - 3, T = int(Random() % (H + 6)) - 3;
      Rects.push_back({L, T, L + int(Random() % 5), T + int(Random() % 5)});
    }
    for (size_t I = 0; I < Rects.size(); ++I) {
      TRegionPicture Q(W, H);
      const std::vector<uint8_t> Expected = ReferenceAlpha(Q.Storage, W, H, {Rects[I]});
      RegionToAlpha(Q.T, std::span(&Rects[I], 1));
      EXPECT_TRUE(Q.Storage == Expected) << W << "x" << H << " rect " << I;
    }
    const std::vector<uint8_t> Expected = ReferenceAlpha(P.Storage, W, H, Rects);
    RegionToAlpha(P.T, Rects);
    EXPECT_TRUE(P.Storage == Expected) << W << "x" << H;
  }
}

TEST(RegionToAlpha, FarOffRectangleWritesNothing) {
  TRegionPicture P(8, 8);
  const std::vector<uint8_t> Before = P.Storage;
  const TRegionRect Rects[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 5},
                               {0, INT32_MAX - 5, 4, INT32_MAX},
                               {INT32_MAX - 3, 0, INT32_MAX, 8}};
  RegionToAlpha(P.T, Rects);
  EXPECT_TRUE(P.Storage == Before);
}

// Blackness test -------------------------------------------------------------

struct TBlackStep {
  int32_t Count;
  bool Unobscured;
  bool Refused;
};

void RunBlackness(const std::vector<TBlackStep>& Steps) {
  TTexture T;
  int Index = 0;
  for (const TBlackStep& S : Steps) {
    T.BlackCount = S.Count;
    const int32_t Samples = T.BlackSamples;
    const bool Refused = BlacknessRefused(T, S.Unobscured);
    EXPECT_EQ(Refused, S.Refused) << "step " << Index;
    if (Refused) {
      EXPECT_EQ(T.BlackSamples, Samples) << "step " << Index;
    } else {
      T.BlackExceptions = 0;  // as the accepted capture does
      EXPECT_EQ(T.BlackHistory[size_t(T.BlackSamples) % 2], S.Count) << "step " << Index;
    }
    ++Index;
  }
}

TEST(BlacknessRefused, PrintWindowCountMoreThanTwiceThePreviousIsRefusedOnce) {
  RunBlackness({{100, false, false}, {201, false, true}, {500, false, false}, {1001, false, true}});
  RunBlackness({{100, false, false}, {200, false, false}, {400, false, false}, {0, false, false},
                {1, false, true}});
  RunBlackness({{100, true, false}, {1000, true, false}, {5000, false, true}});
  RunBlackness({{0, false, false}, {0, false, false}, {7, false, true}});
}

TEST(BlacknessRefused, FirstSampleFillsBothEntriesAndRefusalCounts) {
  TTexture T;
  T.BlackCount = 30;
  EXPECT_FALSE(BlacknessRefused(T, false));
  EXPECT_EQ(T.BlackSamples, 1);
  EXPECT_EQ(T.BlackHistory, (std::array<int32_t, 2>{30, 30}));
  T.BlackCount = 61;
  EXPECT_TRUE(BlacknessRefused(T, false));
  EXPECT_EQ(T.BlackExceptions, 1);
  EXPECT_EQ(T.BlackHistory, (std::array<int32_t, 2>{30, 30}));
  // Not tested again until a capture succeeds and clears BlackExceptions.
  T.BlackCount = 1000;
  EXPECT_FALSE(BlacknessRefused(T, false));
  EXPECT_EQ(T.BlackSamples, 2);
  EXPECT_EQ(T.BlackHistory, (std::array<int32_t, 2>{1000, 30}));
}

}  // namespace
