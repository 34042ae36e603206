/*
 * Pins down the texture code's arithmetic and error paths with small tables of cases, from
 * power-of-two rounding to the halving of pictures with three bytes a pixel. The blackness test
 * drives CheckBlackness through sequences of counts with a fake leaf and tracks the refusals. The
 * halving test feeds random rows and compares the result with a slow reference worked out here.
 * RandomRows and At use PictureRowPitch themselves, so the separate pitch test is what would catch
 * a wrong row layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/CaptureLeaf.h"
#include "render/PictureFit.h"
#include "render/Texture.h"
#include "render/FakeCaptureLeaf.h"

namespace {

TEST(NextPowerOfTwo, SmallestPowerNotBelow) {
  // Zero is the answer for input below 1 and for input above 1 << 30, whose next power does not
  // fit an int32_t.
  const struct {
    int32_t N, Want;
  } Cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {300, 512}, {512, 512}, {1024, 1024}, {1025, 2048},
               {(1 << 30) - 1, 1 << 30}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 0}, {INT32_MAX, 0}};
  for (const auto& C : Cases) EXPECT_EQ(NextPowerOfTwo(C.N), C.Want) << C.N;
}

TEST(NewWindowTexture, EmptyRecordWithoutGLName) {
  TTexture* T = NewWindowTexture();
  EXPECT_EQ(T->GLName, NoGLName);
  EXPECT_EQ(T->Pixels, nullptr);
  EXPECT_EQ(T->Dib, nullptr);
  EXPECT_EQ(T->Captured.load(), 0);
  EXPECT_EQ(T->Valid, 0);
  EXPECT_EQ(T->Width + T->SrcWidth + T->PotWidth + T->BlackSamples, 0);
  delete T;
}

// CheckBlackness on the leaf: the sequence of black counts and who is told.
TEST(CheckBlackness, RefusesOnceAndClearsTheLeafsRequests) {
  struct TStep {
    int32_t Count;
    bool ScreenCopy;
    bool Refused;
  };
  const std::vector<std::vector<TStep>> Sequences = {
      {{100, false, false}, {201, false, true}, {500, false, false}},
      {{100, false, false}, {200, false, false}},
      {{100, true, false}, {201, true, false}, {5000, true, false}},
  };
  for (size_t S = 0; S < Sequences.size(); ++S) {
    // One texture and one leaf serve a whole sequence, so what a refusal leaves in them carries
    // over: 201 is refused, yet the 500 right after it passes.
    TTexture T;
    CFakeCaptureLeaf Leaf;
    int Refusals = 0;
    for (size_t I = 0; I < Sequences[S].size(); ++I) {
      const TStep& Step = Sequences[S][I];
      Leaf.ScreenCopyFlag = Step.ScreenCopy;
      T.BlackCount = Step.Count;
      bool Threw = false;
      try {
        CheckBlackness(Leaf, T);
        // Skipped when the call throws, so BlackExceptions then keeps its value for the next step.
        T.BlackExceptions = 0;  // as a capture that goes on to succeed does
      } catch (const ECaptureError& E) {
        Threw = true;
        ++Refusals;
        EXPECT_STREQ(E.what(), "Blackness Exception");
      }
      EXPECT_EQ(Threw, Step.Refused) << "sequence " << S << " step " << I;
      EXPECT_EQ(Leaf.RequestResets, Refusals) << "sequence " << S << " step " << I;
    }
  }
}

// Picture fitting ---------------------------------------------------------------

std::vector<uint8_t> RandomRows(int32_t W, int32_t H, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Rows(PictureRowPitch(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y)
    for (size_t B = 0; B < size_t(W) * 3; ++B) Rows[size_t(Y) * PictureRowPitch(W) + B] = uint8_t(Random());
  return Rows;
}

uint8_t At(const std::vector<uint8_t>& Rows, int32_t W, int32_t X, int32_t Y, int C) {
  return Rows[size_t(Y) * PictureRowPitch(W) + size_t(X) * 3 + size_t(C)];
}

// Three bytes a pixel, rounded up to a multiple of four: 5 pixels take 15 bytes and pad to 16.
TEST(PictureRowPitch, RowsPadToFourBytes) {
  EXPECT_EQ(PictureRowPitch(0), 0u);
  EXPECT_EQ(PictureRowPitch(1), 4u);
  EXPECT_EQ(PictureRowPitch(4), 12u);
  EXPECT_EQ(PictureRowPitch(5), 16u);
}

TEST(HalvePictureToFit, BoxAverageUntilBothSidesFit) {
  const struct {
    // Both sides halve together, rounding up, until the longer one fits: 17 x 5 with limit 4 goes
    // 9 x 3, 5 x 2, 3 x 1.
    int32_t W, H, Limit, WantW, WantH;
  } Cases[] = {{5, 3, 8, 5, 3}, {9, 3, 8, 5, 2}, {17, 5, 4, 3, 1}, {33, 1, 16, 9, 1}, {2, 40, 16, 1, 10},
               {7, 7, 1, 1, 1}};
  for (const auto& C : Cases) {
    std::vector<uint8_t> Source = RandomRows(C.W, C.H, uint32_t(C.W * 131 + C.H));
    // The function works in place, so Source keeps the original pixels for the reference.
    std::vector<uint8_t> Rows = Source;
    int32_t W = C.W, H = C.H;
    ASSERT_TRUE(HalvePictureToFit(Rows, W, H, C.Limit)) << C.W << "x" << C.H;
    EXPECT_EQ(W, C.WantW) << C.W << "x" << C.H;
    EXPECT_EQ(H, C.WantH) << C.W << "x" << C.H;
    ASSERT_GE(Rows.size(), PictureRowPitch(W) * size_t(H));
    // Reference: one halving at a time, each output the rounded mean of the
    // source pixels of its 2 x 2 block that exist.
    std::vector<uint8_t> Want = Source;
    int32_t RW = C.W, RH = C.H;
    while (RW != W || RH != H) {
      const int32_t NW = (RW + 1) / 2, NH = (RH + 1) / 2;
      std::vector<uint8_t> Next(PictureRowPitch(NW) * size_t(NH), 0);
      for (int32_t Y = 0; Y < NH; ++Y)
        for (int32_t X = 0; X < NW; ++X)
          for (int Ch = 0; Ch < 3; ++Ch) {
            unsigned Sum = 0, N = 0;
            for (int32_t DY = 0; DY < 2; ++DY)
              for (int32_t DX = 0; DX < 2; ++DX)
                if (2 * X + DX < RW && 2 * Y + DY < RH) {
                  Sum += At(Want, RW, 2 * X + DX, 2 * Y + DY, Ch);
                  ++N;
                }
            // N is 4 inside the picture and 2 or 1 at an odd edge. Adding N / 2 rounds to nearest:
            // a sum of 10 over 4 pixels gives 12 / 4 = 3.
            Next[size_t(Y) * PictureRowPitch(NW) + size_t(X) * 3 + size_t(Ch)] = uint8_t((Sum + N / 2) / N);
          }
      Want = std::move(Next);
      RW = NW;
      RH = NH;
    }
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X)
        for (int Ch = 0; Ch < 3; ++Ch)
          ASSERT_EQ(At(Rows, W, X, Y, Ch), At(Want, W, X, Y, Ch)) << C.W << "x" << C.H << " at " << X << "," << Y;
  }
}

TEST(HalvePictureToFit, RefusesWhatItCannotRead) {
  // Holds 4 rows of 12 bytes, 48 in all, while 5 rows would need 60.
  std::vector<uint8_t> Rows(PictureRowPitch(4) * 4);
  int32_t W = 4, H = 5;  // one row more than the buffer holds
  EXPECT_FALSE(HalvePictureToFit(Rows, W, H, 2));
  // A refusal must leave the caller's size as it was.
  EXPECT_EQ(W, 4);
  EXPECT_EQ(H, 5);
  W = 0;
  H = 4;
  EXPECT_FALSE(HalvePictureToFit(Rows, W, H, 2));
  W = 4;
  EXPECT_FALSE(HalvePictureToFit(Rows, W, H, 0));
}

}  // namespace
