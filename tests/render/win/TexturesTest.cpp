#include "render/win/Textures.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QueueDrain.h"
#include "render/FakeCaptureLeaf.h"
#include "render/win/GLTestWindow.h"
#include "render/ImageHalving.h"
#include "render/win/UOglExt.h"

namespace {

// The member order is the byte order of both a BMP pixel and a GL_BGR readback, so file and
// texture bytes compare without swapping. Initialisers therefore list blue first: {0, 0, 200} is a
// red.
struct TBGR {
  uint8_t B, G, R;
  bool operator==(const TBGR&) const = default;
};

// gtest prints colours with this when a comparison fails. The casts to int matter, because a
// uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& Out, const TBGR& C) {
  return Out << "(r" << int(C.R) << " g" << int(C.G) << " b" << int(C.B) << ")";
}

// Level 0 of a texture, as 3 or 4 bytes a texel, bottom row first.
std::vector<uint8_t> ReadTexture(GLuint Name, int W, int H, bool Alpha) {
  std::vector<uint8_t> Out(size_t(W) * size_t(H) * (Alpha ? 4 : 3));
  glBindTexture(GL_TEXTURE_2D, Name);
  // The default alignment of 4 pads each row of 3-byte texels to a multiple of 4. With a width of
  // 2, GL would write 8 bytes for a row of 6 and run past the tightly sized vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, Alpha ? GL_BGRA_EXT_VALUE : GL_BGR_EXT_VALUE, GL_UNSIGNED_BYTE, Out.data());
  return Out;
}

// Alpha only changes the step from texel to texel; the fourth byte is not returned. It must match
// the flag given to ReadTexture, and nothing checks X and Row against the size.
TBGR TexelAt(const std::vector<uint8_t>& Texels, int TexWidth, int X, int Row, bool Alpha = false) {
  const size_t Size = Alpha ? 4 : 3;
  const uint8_t* P = Texels.data() + (size_t(Row) * size_t(TexWidth) + size_t(X)) * Size;
  return {P[0], P[1], P[2]};
}

// The process id keeps two test runs at the same time from writing each other's files.
// GetTempPathA ends its result with a backslash, so the name can follow directly.
std::string TempPath(const std::string& Name) {
  char Folder[MAX_PATH]{};
  GetTempPathA(MAX_PATH, Folder);
  return std::string(Folder) + "vorlane_tex_" + std::to_string(GetCurrentProcessId()) + "_" + Name;
}

// Picture files -------------------------------------------------------------

// A BMP file of W x H pixels; Colour(x, row) gives the pixel, rows counted
// from the bottom as the file stores them. Palette depths take Index(x, row)
// into Palette.
struct TBmpFile {
  int Bits;
  int W, H;
  std::vector<TBGR> Palette;
  // Called only for depths up to 8, with Colour called only above that, so the one that is not
  // needed may be null. The result must be a valid place in Palette, because ExpectedColour looks
  // it up unchecked.
  std::function<int(int, int)> Index;
  std::function<TBGR(int, int)> Colour;
};

TBGR ExpectedColour(const TBmpFile& S, int X, int Row) {
  return S.Bits <= 8 ? S.Palette[size_t(S.Index(X, Row))] : S.Colour(X, Row);
}

void WriteBmp(const std::string& Path, const TBmpFile& S) {
  // BMP rows are padded to whole groups of 4 bytes. Five pixels of 24 bits are 120 bits: (120 +
  // 31) / 32 = 4 groups, so 16 bytes hold 15 bytes of colour.
  const size_t Pitch = ((size_t(S.W) * size_t(S.Bits) + 31) / 32) * 4;
  // The table is written at its full length for the depth, since biClrUsed stays 0 and that tells
  // readers to expect 2, 16 or 256 entries.
  const size_t PaletteBytes = S.Bits <= 8 ? (size_t{1} << S.Bits) * 4 : 0;
  std::vector<uint8_t> Pixels(Pitch * size_t(S.H), 0);
  for (int Row = 0; Row < S.H; ++Row) {
    uint8_t* Line = Pixels.data() + size_t(Row) * Pitch;
    for (int X = 0; X < S.W; ++X) {
      if (S.Bits <= 8) {
        const int I = S.Index(X, Row);
        const int PerByte = 8 / S.Bits;
        // The leftmost pixel sits in the highest bits of its byte. At 4 bits, X = 0 shifts by 4
        // and X = 1 by 0; at 1 bit, X = 4 shifts by 3.
        const int Shift = 8 - S.Bits * (X % PerByte + 1);
        // Several pixels share a byte, so each is merged in with OR; this depends on Pixels
        // starting out as zeros.
        Line[X / PerByte] |= uint8_t(I << Shift);
      } else {
        const TBGR C = S.Colour(X, Row);
        uint8_t* P = Line + size_t(X) * size_t(S.Bits / 8);
        P[0] = C.B;
        P[1] = C.G;
        P[2] = C.R;
        if (S.Bits == 32) P[3] = 0;  // many programs write no alpha at all
      }
    }
  }
  BITMAPINFOHEADER Info{};
  Info.biSize = sizeof Info;
  Info.biWidth = S.W;
  // A positive height means the rows are stored bottom first, which is the order the loop above
  // filled them in.
  Info.biHeight = S.H;
  Info.biPlanes = 1;
  Info.biBitCount = WORD(S.Bits);
  Info.biCompression = BI_RGB;
  Info.biSizeImage = DWORD(Pixels.size());
  BITMAPFILEHEADER File{};
  // Stored low byte first, this puts the letters B and M at the start of the file.
  File.bfType = 0x4D42;
  // The pixels start after both headers and the whole colour table: 14 + 40 + 1024 = 1078 bytes
  // for a file of 8 bits.
  File.bfOffBits = DWORD(sizeof File + sizeof Info + PaletteBytes);
  File.bfSize = DWORD(File.bfOffBits + Pixels.size());
  FILE* Out = std::fopen(Path.c_str(), "wb");
  // A failed ASSERT in a helper leaves only the helper; the calling test goes on and then fails
  // when it tries to load the file.
  ASSERT_NE(Out, nullptr) << Path;
  std::fwrite(&File, sizeof File, 1, Out);
  std::fwrite(&Info, sizeof Info, 1, Out);
  for (size_t I = 0; I < PaletteBytes / 4; ++I) {
    // A palette shorter than the table is filled up with black, so the pixel offset in the header
    // stays right.
    const TBGR C = I < S.Palette.size() ? S.Palette[I] : TBGR{0, 0, 0};
    const uint8_t Quad[4] = {C.B, C.G, C.R, 0};
    std::fwrite(Quad, 4, 1, Out);
  }
  std::fwrite(Pixels.data(), 1, Pixels.size(), Out);
  std::fclose(Out);
}

// The sums wrap at 256: entry 5 has blue 255 - 265 = -10, stored as 246. Because 53 is odd, the
// blue bytes of up to 256 entries all differ, so reading a wrong index shows up as a wrong colour.
std::vector<TBGR> MakePalette(int Count) {
  std::vector<TBGR> P;
  for (int I = 0; I < Count; ++I) P.push_back({uint8_t(255 - I * 53), uint8_t(I * 91 + 5), uint8_t(I * 37 + 20)});
  return P;
}

class TexturesTest : public testing::Test {
 protected:
  // Runs once for the whole suite. OLE is started before the window is made, and TearDownTestSuite
  // undoes the two in reverse order.
  static void SetUpTestSuite() {
    OleInitialize(nullptr);
    GL = new CGLTestWindow(64, 64);
  }
  static void TearDownTestSuite() {
    delete GL;
    GL = nullptr;
    OleUninitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(GL->Ready());
    // Drops errors left from before the test, so that the check in TearDown can only report errors
    // raised by the test itself.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

  static CGLTestWindow* GL;
};
CGLTestWindow* TexturesTest::GL = nullptr;

// A size of 5 x 3 is not a power of two in either direction, so the texture grows to 8 x 4 and the
// picture must sit in its lower left corner. Five pixels also leave the last byte of a row partly
// used at 1 and 4 bits, and need row padding at 24 bits.
TEST_F(TexturesTest, PictureFilesOfEveryDepthGiveTheirColoursAtTheLowerLeft) {
  const std::vector<TBmpFile> Files = {
      {1, 5, 3, {{200, 30, 10}, {20, 180, 240}}, [](int X, int R) { return (X + R) % 2; }, nullptr},
      {4, 5, 3, MakePalette(16), [](int X, int R) { return (X + 5 * R) % 16; }, nullptr},
      {8, 5, 3, MakePalette(256), [](int X, int R) { return (X * 17 + R * 70 + 3) % 256; }, nullptr},
      {24, 5, 3, {}, nullptr,
       [](int X, int R) { return TBGR{uint8_t(200 - X * 30), uint8_t(R * 80 + 20), uint8_t(X * 40 + 10)}; }},
      {32, 5, 3, {}, nullptr,
       [](int X, int R) { return TBGR{uint8_t(X * 50 + 3), uint8_t(250 - R * 70), uint8_t(X * 20 + R * 60)}; }},
  };
  for (const TBmpFile& S : Files) {
    SCOPED_TRACE(std::to_string(S.Bits) + " bits");
    const std::string Path = TempPath("depth" + std::to_string(S.Bits) + ".bmp");
    WriteBmp(Path, S);
    TTexture T;
    ASSERT_TRUE(LoadPictureTexture(Path, T));
    DeleteFileA(Path.c_str());
    EXPECT_EQ(T.Kind, 1);
    EXPECT_EQ(T.Valid, 1);
    EXPECT_EQ(T.Width, 5);
    EXPECT_EQ(T.Height, 3);
    EXPECT_EQ(T.TexWidth, 8);
    EXPECT_EQ(T.TexHeight, 4);
    ASSERT_NE(T.GLName, NoGLName);
    // The comparisons cover the 5 x 3 picture only. Columns 5 to 7 and row 3 are padding, whose
    // content is not checked here.
    const std::vector<uint8_t> Texels = ReadTexture(T.GLName, 8, 4, false);
    for (int Row = 0; Row < 3; ++Row)
      for (int X = 0; X < 5; ++X) EXPECT_EQ(TexelAt(Texels, 8, X, Row), ExpectedColour(S, X, Row)) << X << "," << Row;
    // No alpha channel: every texel reads opaque, whatever the file's fourth
    // byte held.
    const std::vector<uint8_t> WithAlpha = ReadTexture(T.GLName, 8, 4, true);
    for (int Row = 0; Row < 3; ++Row)
      for (int X = 0; X < 5; ++X) EXPECT_EQ(WithAlpha[(size_t(Row) * 8 + size_t(X)) * 4 + 3], 255) << X << "," << Row;
    GLuint Name = T.GLName;
    glDeleteTextures(1, &Name);
  }
}

// The wallpaper watcher loads on its own thread, which has not initialised
// OLE, and hands the image to the GUI thread for the upload.
TEST_F(TexturesTest, PictureLoadedOnAnotherThreadUploadsHere) {
  const std::string Path = TempPath("thread.bmp");
  // The index tells both coordinates apart: column 5 of row 1 is 5 * 40 + 1 = 201, the palette
  // entry looked up at the end of the test.
  WriteBmp(Path, {8, 6, 2, MakePalette(256), [](int X, int R) { return X * 40 + R; }, nullptr});
  TTexture T;
  TOleImage Image;
  bool Loaded = false;
  // Joining at once means that Loaded, Image and T are never touched by two threads together, so
  // they need no lock.
  std::thread([&] { Loaded = LoadPictureFile(Path, Image, T); }).join();
  DeleteFileA(Path.c_str());
  ASSERT_TRUE(Loaded);
  ASSERT_TRUE(UploadOleImage(Image, T));
  // A successful upload also empties the image: the picture object is released and the rows are
  // dropped.
  EXPECT_EQ(Image.PictureObject, nullptr);
  EXPECT_TRUE(Image.Rows.empty());
  const std::vector<uint8_t> Texels = ReadTexture(T.GLName, 8, 2, false);
  const std::vector<TBGR> Palette = MakePalette(256);
  EXPECT_EQ(TexelAt(Texels, 8, 5, 1), Palette[201]);
  GLuint Name = T.GLName;
  glDeleteTextures(1, &Name);
}

TEST_F(TexturesTest, MissingOrBrokenFileLeavesAnEmptyPicture) {
  const std::string Broken = TempPath("broken.bmp");
  FILE* Out = std::fopen(Broken.c_str(), "wb");
  ASSERT_NE(Out, nullptr);
  // The text starts with the right two letters, so a check of the signature alone would let it
  // through.
  std::fputs("BM this is no picture at all", Out);
  std::fclose(Out);
  // The three ways to fail are a file that does not exist, one with unreadable content, and an
  // empty path.
  for (const std::string& Path : {TempPath("missing.bmp"), Broken, std::string()}) {
    SCOPED_TRACE(Path);
    TTexture T;
    TOleImage Image;
    EXPECT_FALSE(LoadPictureFile(Path, Image, T));
    EXPECT_EQ(Image.PictureObject, nullptr);
    EXPECT_EQ(Image.Bitmap, nullptr);
    // Uploading after a failed load has to be harmless: it reports false and creates no texture
    // name.
    EXPECT_FALSE(UploadOleImage(Image, T));
    EXPECT_EQ(T.Valid, 0);
    EXPECT_EQ(T.GLName, NoGLName);
    EXPECT_EQ(T.Width + T.Height + T.TexWidth + T.TexHeight + T.SrcWidth + T.SrcHeight, 0);
  }
  DeleteFileA(Broken.c_str());
}

TEST_F(TexturesTest, FailedLoadDropsThePreviousPicture) {
  const std::string Path = TempPath("before.bmp");
  WriteBmp(Path, {24, 3, 2, {}, nullptr, [](int, int) { return TBGR{1, 2, 3}; }});
  TTexture T;
  ASSERT_TRUE(LoadPictureTexture(Path, T));
  // Removing the file between the two loads is what makes the second one fail.
  DeleteFileA(Path.c_str());
  // The sizes of the first picture are still in T; the failed load must not
  // upload from them.
  EXPECT_FALSE(LoadPictureTexture(Path, T));
  EXPECT_EQ(T.Valid, 0);
  EXPECT_EQ(T.GLName, NoGLName);
  EXPECT_EQ(T.Width + T.Height + T.TexWidth + T.TexHeight, 0);
}

// Runs the halving twice, first with a small limit passed in, where each colour can be worked out
// by hand, then with the limit the driver reports.
TEST_F(TexturesTest, PictureTooBigForATextureIsHalvedUntilItFits) {
  GLint Max = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Max);
  ASSERT_GT(Max, 0);
  std::printf("GL_MAX_TEXTURE_SIZE %d\n", Max);
  {
    // A limit of our own: 40 x 6 into 16 takes two halvings.
    const std::string Path = TempPath("limit.bmp");
    // Blue changes every 4 columns and green every 4 rows, so two halvings average equal colours
    // and the results stay exact. Texel 3 covers columns 12 to 15, giving 3 * 20 = 60.
    const TBmpFile S{24, 40, 6, {}, nullptr, [](int X, int R) {
                       return TBGR{uint8_t(X / 4 * 20), uint8_t(R / 4 * 100), 77};
                     }};
    WriteBmp(Path, S);
    TTexture T;
    ASSERT_TRUE(LoadPictureTexture(Path, T, 16));
    DeleteFileA(Path.c_str());
    // Columns go 40, 20, 10. Rows go 6, 3, 2, because an odd count rounds up and the last row is
    // kept. The width of 10 then needs a texture 16 wide.
    EXPECT_EQ(T.Width, 10);
    EXPECT_EQ(T.Height, 2);
    EXPECT_EQ(T.TexWidth, 16);
    EXPECT_EQ(T.TexHeight, 2);
    EXPECT_EQ(T.Valid, 1);
    const std::vector<uint8_t> Texels = ReadTexture(T.GLName, 16, 2, false);
    // Each texel covers 4 x 4 source pixels, inside one 4-wide band, all of
    // row 0's block from rows 0 to 3.
    EXPECT_EQ(TexelAt(Texels, 16, 3, 0), (TBGR{60, 0, 77}));
    // Row 1 averages file rows 4 and 5 (green 100) alone.
    EXPECT_EQ(TexelAt(Texels, 16, 9, 1), (TBGR{180, 100, 77}));
    GLuint Name = T.GLName;
    glDeleteTextures(1, &Name);
  }
  if (Max > 65536) GTEST_SKIP() << "no real picture can exceed this limit here";
  {
    // The real limit: one column too many.
    const std::string Path = TempPath("wide.bmp");
    WriteBmp(Path, {24, Max + 1, 2, {}, nullptr, [](int X, int) { return TBGR{uint8_t(X % 2 ? 100 : 50), 9, 9}; }});
    TTexture T;
    ASSERT_TRUE(LoadPictureTexture(Path, T));
    // With a limit of 16384, the file has 16385 columns, which halve to 8193, rounding up. The
    // next power of two is 16384, so the texture uses the full limit.
    EXPECT_EQ(T.Width, Max / 2 + 1);
    EXPECT_EQ(T.Height, 1);
    EXPECT_EQ(T.TexWidth, Max);
    EXPECT_EQ(T.Valid, 1);
    GLuint Name = T.GLName;
    glDeleteTextures(1, &Name);
    // Told a limit above the real one, GL refuses the texture: not valid.
    TTexture Refused;
    // Under the doubled limit the picture is not halved, so it asks for a texture wider than the
    // driver allows. The loader has to fetch the resulting GL error itself, or TearDown would find
    // it. The file is kept until now because this load reads it again.
    EXPECT_FALSE(LoadPictureTexture(Path, Refused, Max * 2));
    EXPECT_EQ(Refused.Valid, 0);
    EXPECT_EQ(Refused.GLName, NoGLName);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    DeleteFileA(Path.c_str());
  }
}

// Icon buffers hold red first, unlike the BGR used elsewhere here, which is why this readback asks
// for GL_RGBA. Texel 5 should give red 5 * 10 = 50, blue 255 - 5 = 250 and alpha 5 * 16 = 80.
TEST_F(TexturesTest, IconBufferUploadsAndIsFreed) {
  TTexture T;
  T.PotWidth = T.PotHeight = 4;
  T.Pixels = NewPixelBuffer(4 * 4 * 4);
  ASSERT_NE(T.Pixels, nullptr);
  for (int I = 0; I < 16; ++I) {
    T.Pixels[I * 4 + 0] = uint8_t(I * 10);  // red
    T.Pixels[I * 4 + 1] = 7;
    T.Pixels[I * 4 + 2] = uint8_t(255 - I);
    T.Pixels[I * 4 + 3] = uint8_t(I * 16);
  }
  // This flag is what marks the buffer as waiting. With it at 0 the upload does nothing, as the
  // idle texture at the end shows.
  T.Captured.store(1);
  UploadPendingIcon(T);
  EXPECT_EQ(T.Captured.load(), 0);
  EXPECT_EQ(T.Pixels, nullptr);
  ASSERT_NE(T.GLName, NoGLName);
  std::vector<uint8_t> Texels(64);
  glBindTexture(GL_TEXTURE_2D, T.GLName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels.data());
  EXPECT_EQ(Texels[5 * 4 + 0], 50);
  EXPECT_EQ(Texels[5 * 4 + 2], 250);
  EXPECT_EQ(Texels[5 * 4 + 3], 80);
  TTexture* Owned = NewWindowTexture();
  // Gives the heap-made texture an uploaded name, so FreeWindowTexture runs on one that has been
  // in use. T still holds the same number and is not used after this.
  Owned->GLName = T.GLName;
  FreeWindowTexture(Owned);
  EXPECT_EQ(Owned, nullptr);
  // Nothing captured: nothing happens.
  TTexture Idle;
  UploadPendingIcon(Idle);
  UploadPendingWindow(Idle);
  EXPECT_EQ(Idle.GLName, NoGLName);
}

// Runs Body on a thread of its own, which has no GL context; false when it has
// not returned within ten seconds (it is then left running).
bool RunWithoutContext(std::function<void()> Body) {
  std::atomic<bool> Done{false};
  std::thread Worker([&Done, Body = std::move(Body)] {
    // A GL context is current per thread, so a new thread starts with none. If it did have one,
    // Body would be skipped and the caller's checks would fail on values left unchanged.
    if (wglGetCurrentContext() == nullptr) Body();
    Done.store(true);
  });
  // Polls up to 1000 times, 10 ms apart. A plain join would hang the whole test run if Body never
  // returned.
  for (int I = 0; I < 1000 && !Done.load(); ++I) Sleep(10);
  if (!Done.load()) {
    Worker.detach();
    return false;
  }
  Worker.join();
  return true;
}

// Under Wine every glGetError reports an error while no context is current,
// so an upload that drained the errors never returned.
TEST_F(TexturesTest, UploadsWithoutAContextFreeTheirPicturesAndCallNoGL) {
  const std::string Path = TempPath("nocontext.bmp");
  WriteBmp(Path, {24, 4, 4, {}, nullptr, [](int, int) { return TBGR{9, 8, 7}; }});
  TOleImage Image;
  TTexture Wallpaper;
  ASSERT_TRUE(LoadPictureFile(Path, Image, Wallpaper));
  DeleteFileA(Path.c_str());
  // Starts as true so that a false afterwards proves the upload ran and reported failure.
  bool Uploaded = true;
  ASSERT_TRUE(RunWithoutContext([&] { Uploaded = UploadOleImage(Image, Wallpaper); }));
  EXPECT_FALSE(Uploaded);
  EXPECT_EQ(Image.PictureObject, nullptr);
  EXPECT_TRUE(Image.Rows.empty());
  EXPECT_EQ(Wallpaper.Valid, 0);
  EXPECT_EQ(Wallpaper.GLName, NoGLName);
  EXPECT_EQ(Wallpaper.Width + Wallpaper.Height + Wallpaper.SrcWidth + Wallpaper.SrcHeight, 0);

  // A window picture and an icon picture in plain buffers, as the converters
  // hand them over.
  TTexture Window, Icon;
  for (TTexture* T : {&Window, &Icon}) {
    T->Kind = 2;
    T->SrcWidth = T->SrcHeight = T->PotWidth = T->PotHeight = 4;
    T->Pixels = NewPixelBuffer(4 * 4 * 4);
    ASSERT_NE(T->Pixels, nullptr);
    T->Captured.store(1);
  }
  ASSERT_TRUE(RunWithoutContext([&] {
    UploadPendingWindow(Window);
    UploadPendingIcon(Icon);
  }));
  for (TTexture* T : {&Window, &Icon}) {
    EXPECT_EQ(T->Pixels, nullptr);
    // The flag has to be cleared even though nothing was uploaded, because a texture that still
    // counts as waiting ignores further captures.
    EXPECT_EQ(T->Captured.load(), 0);
    EXPECT_EQ(T->Valid, 0);
    EXPECT_EQ(T->GLName, NoGLName);
  }
}

// Window capture --------------------------------------------------------------

// The window paints blocks whose edges fall on even pixels, so the halved
// picture holds exactly the same colours at half the coordinates.
std::atomic<int> PaintMode{0};  // 0 pattern, 1 all black

// Gives the colour PaintPattern leaves at a window pixel. The blocks painted last are tested
// first, so at (104, 590) the yellow column wins over the black strip. The two functions must be
// changed together.
COLORREF PatternAt(int X, int Y) {
  if (X >= 100 && X < 108) return RGB(255, 255, 0);
  if (Y >= 580) return RGB(0, 0, 0);
  const bool Right = X >= 400, Lower = Y >= 300;
  if (!Right && !Lower) return RGB(200, 0, 0);
  if (Right && !Lower) return RGB(0, 200, 0);
  if (!Right && Lower) return RGB(0, 0, 200);
  return RGB(250, 250, 250);
}

void PaintPattern(HDC DC) {
  RECT Client{0, 0, 800, 600};
  if (PaintMode.load() == 1) {
    FillRect(DC, &Client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return;
  }
  struct TBlock {
    RECT R;
    COLORREF C;
  };
  // The order matters: the strip and the column come last because they paint over the four
  // quarters.
  const TBlock Blocks[] = {
      {{0, 0, 400, 300}, RGB(200, 0, 0)},       {{400, 0, 800, 300}, RGB(0, 200, 0)},
      {{0, 300, 400, 600}, RGB(0, 0, 200)},     {{400, 300, 800, 600}, RGB(250, 250, 250)},
      {{0, 580, 800, 600}, RGB(0, 0, 0)},       {{100, 0, 108, 600}, RGB(255, 255, 0)},
  };
  for (const TBlock& B : Blocks) {
    HBRUSH Brush = CreateSolidBrush(B.C);
    FillRect(DC, &B.R, Brush);
    // The window paints in the test's own process, so a brush left behind here would upset the GDI
    // object counts taken in InitAndFreeKeepNoHandles.
    DeleteObject(Brush);
  }
}

LRESULT CALLBACK PatternProc(HWND Wnd, UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      HDC DC = BeginPaint(Wnd, &Paint);
      PaintPattern(DC);
      EndPaint(Wnd, &Paint);
      return 0;
    }
    // A request to print the client area brings its target DC in wParam. It draws the same pattern
    // as WM_PAINT, so printed and on-screen pictures agree.
    case WM_PRINTCLIENT:
      PaintPattern(reinterpret_cast<HDC>(W));
      return 0;
    case WM_ERASEBKGND:
      // Claims the background is erased, so nothing but the pattern is drawn.
      return 1;
    default:
      return DefWindowProcA(Wnd, Message, W, L);
  }
}

HWND MakePatternWindow(int W = 800, int H = 600) {
  WNDCLASSA Class{};
  Class.lpfnWndProc = PatternProc;
  Class.hInstance = GetModuleHandleA(nullptr);
  Class.lpszClassName = "VorlaneCapturePattern";
  // The class is registered anew on every call. Once it exists the call fails, which is ignored,
  // and the window uses the class already there.
  RegisterClassA(&Class);
  // A popup without a frame makes window and client coordinates the same, so PatternAt applies
  // directly. Topmost keeps other windows from covering it during a screen copy.
  HWND Wnd = CreateWindowExA(WS_EX_TOPMOST, Class.lpszClassName, "pattern", WS_POPUP | WS_VISIBLE, 0, 0, W, H,
                             nullptr, nullptr, Class.hInstance, nullptr);
  UpdateWindow(Wnd);
  CGLTestWindow::Pump();
  return Wnd;
}

// The capture runs on a thread of its own, as on a window leaf's capture
// thread; this thread pumps, because PrintWindow sends to the window.
void CaptureOnThread(CCaptureLeaf& Leaf, TTexture& T, CQueueFIFO& Queue) {
  std::atomic<bool> Done{false};
  std::thread Capture([&] {
    CaptureWindow(Leaf, T, Queue);
    Done.store(true);
  });
  // Joining straight away would deadlock: the capture would wait for the window to answer, and the
  // window's messages are handled on this thread. The wait of 5 ms makes sure Done is noticed even
  // when no message arrives.
  while (!Done.load()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    CGLTestWindow::Pump();
  }
  Capture.join();
}

class CaptureTest : public TexturesTest {
 protected:
  void SetUp() override {
    TexturesTest::SetUp();
    PaintMode.store(0);
    // Shortens the pause after a failed capture so the failure tests run fast. The value is
    // global, so TearDown puts 500 back.
    CaptureFailurePauseMs.store(20);
    Wnd = MakePatternWindow();
    ASSERT_NE(Wnd, nullptr);
    Leaf.Window = Wnd;
  }
  void TearDown() override {
    CaptureFailurePauseMs.store(500);
    // One of the tests closes the window itself, so the handle may no longer be valid here.
    if (IsWindow(Wnd)) DestroyWindow(Wnd);
    FreeTextureDIB(T);
    if (T.GLName != NoGLName) {
      GLuint Name = T.GLName;
      glDeleteTextures(1, &Name);
    }
    DrainQueue(Queue);
    // The base check for GL errors comes last so that it also covers the texture deletion above.
    TexturesTest::TearDown();
  }

  // Checks that a failed capture left nothing in the texture and queued nothing for upload.
  // Fallbacks is the leaf's running total since the test began, not the count for the last
  // capture.
  void ExpectFailedCapture(int Fallbacks) {
    EXPECT_EQ(T.Captured.load(), 0);
    EXPECT_EQ(T.HasDib, 0);
    EXPECT_EQ(T.Pixels, nullptr);
    EXPECT_EQ(T.MemDC, nullptr);
    EXPECT_EQ(T.WindowDC, nullptr);
    EXPECT_EQ(Leaf.Fallbacks, Fallbacks);
    EXPECT_EQ(DrainQueue(Queue), 0);
  }

  HWND Wnd = nullptr;
  CFakeCaptureLeaf Leaf;
  TTexture T;
  CQueueFIFO Queue;
};

// Only prints, and checks nothing. Peaks never go down, so the figure taken before the first
// capture is the base for reading the later one.
void PrintPeakMemory(const char* Where) {
  PROCESS_MEMORY_COUNTERS Counters{};
  Counters.cb = sizeof Counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &Counters, sizeof Counters)) {
    std::printf("%s: peak working set %.1f MB, peak pagefile usage %.1f MB\n", Where,
                double(Counters.PeakWorkingSetSize) / 1048576.0, double(Counters.PeakPagefileUsage) / 1048576.0);
  }
}

TEST_F(CaptureTest, PrintedAndScreenCopiedWindowsGiveTheirPatternHalved) {
  PrintPeakMemory("before the first capture");
  for (const bool ScreenCopy : {false, true}) {
    SCOPED_TRACE(ScreenCopy ? "screen copy" : "printed");
    Leaf.ScreenCopyFlag = ScreenCopy;
    // Cleared so that each round expects one reset. Checks is left to add up, which is why it
    // reads 3 after the printed round and 6 after the screen copy; the ignored second request adds
    // none.
    Leaf.AttemptResets = 0;
    CaptureOnThread(Leaf, T, Queue);
    ASSERT_EQ(T.Captured.load(), 1);
    EXPECT_EQ(T.HasDib, 1);
    EXPECT_EQ(T.Kind, 1);
    // The DIB takes the window at full size, 800 x 600 rounded up to a square of 1024. Halving
    // leaves a picture of 400 x 300 in a square of 512.
    EXPECT_EQ(T.DibWidth, 1024);
    EXPECT_EQ(T.DibHeight, 1024);
    EXPECT_EQ(T.SrcWidth, 400);
    EXPECT_EQ(T.SrcHeight, 300);
    EXPECT_EQ(T.PotWidth, 512);
    EXPECT_EQ(Leaf.Fallbacks, 0);
    EXPECT_EQ(Leaf.AttemptResets, 1);
    EXPECT_EQ(Leaf.Rect.Right - Leaf.Rect.Left, 800);
    EXPECT_EQ(Leaf.Rect.Bottom - Leaf.Rect.Top, 600);
    EXPECT_EQ(DrainQueue(Queue), 1);
    // A second request while the picture waits does nothing.
    CaptureOnThread(Leaf, T, Queue);
    EXPECT_EQ(DrainQueue(Queue), 0);
    EXPECT_EQ(Leaf.Checks, ScreenCopy ? 6 : 3);

    void* Dib = T.Dib;
    void* MemDC = T.MemDC;
    // Shows that the handle is live before the upload, so that the 0 from GetObjectType afterwards
    // does prove it was deleted.
    ASSERT_EQ(GetObjectType(static_cast<HGDIOBJ>(Dib)), DWORD(OBJ_BITMAP));
    UploadPendingWindow(T);
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(Dib)), 0u);
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(MemDC)), 0u);
    EXPECT_EQ(T.Captured.load(), 0);
    EXPECT_EQ(T.HasDib, 0);
    EXPECT_EQ(T.Pixels, nullptr);
    EXPECT_EQ(T.Valid, 1);
    EXPECT_EQ(T.Width, 400);
    EXPECT_EQ(T.Height, 300);
    EXPECT_EQ(T.TexWidth, 512);
    EXPECT_EQ(T.TexHeight, 512);
    EXPECT_EQ(T.TexKind, 1);
    const std::vector<uint8_t> Texels = ReadTexture(T.GLName, 512, 512, false);
    // Window pixel (x, y from the top) is texel (x / 2, 511 - y / 2).
    const POINT Probes[] = {{10, 10}, {700, 20}, {30, 500}, {790, 570}, {104, 250}, {600, 590}, {2, 598}};
    for (const POINT& P : Probes) {
      const COLORREF C = PatternAt(P.x, P.y);
      // A COLORREF keeps red in its low byte, so the parts are put in blue, green, red order.
      // Probe (104, 250) reads texel (52, 386) and should be yellow.
      EXPECT_EQ(TexelAt(Texels, 512, P.x / 2, 511 - P.y / 2), (TBGR{GetBValue(C), GetGValue(C), GetRValue(C)}))
          << P.x << "," << P.y;
    }
  }
  PrintPeakMemory("capture of an 800 x 600 window");
}

TEST_F(CaptureTest, WindowRegionBecomesAlpha) {
  HRGN Region = CreateRectRgn(100, 100, 300, 200);
  HRGN Second = CreateRectRgn(500, 400, 700, 500);
  CombineRgn(Region, Region, Second, RGN_OR);
  DeleteObject(Second);
  ASSERT_NE(SetWindowRgn(Wnd, Region, TRUE), 0);  // the window owns it now
  CGLTestWindow::Pump();
  CaptureOnThread(Leaf, T, Queue);
  ASSERT_EQ(T.Captured.load(), 1);
  EXPECT_EQ(T.Kind, 2);
  UploadPendingWindow(T);
  ASSERT_EQ(T.Valid, 1);
  // The drawing blends by the kind the upload kept.
  EXPECT_EQ(T.TexKind, 2);
  std::vector<uint8_t> Texels = ReadTexture(T.GLName, 512, 512, true);
  // Takes window coordinates counted from the top and flips them, as texture rows start at the
  // bottom.
  auto AlphaAt = [&](int X, int Y) { return Texels[(size_t(511 - Y / 2) * 512 + size_t(X / 2)) * 4 + 3]; };
  EXPECT_EQ(AlphaAt(150, 150), 255);
  EXPECT_EQ(AlphaAt(600, 450), 255);
  EXPECT_EQ(AlphaAt(298, 198), 255);
  EXPECT_EQ(AlphaAt(50, 50), 0);
  // This point lies inside the box around both rectangles but in neither of them, so it fails if
  // the region is treated as one box.
  EXPECT_EQ(AlphaAt(400, 300), 0);
  // The rectangles take one column and one row more than their edges: the
  // texel over window columns 300 and 301 is half covered.
  EXPECT_EQ(AlphaAt(300, 150), 128);
  // Row 200 is covered and row 201 is not, so two of the four averaged pixels are 255: 510 / 4 =
  // 127.5, which comes out as 128.
  EXPECT_EQ(AlphaAt(150, 200), 128);
  const TBGR Inside = TexelAt(Texels, 512, 75, 511 - 75, true);
  EXPECT_EQ(Inside, (TBGR{0, 0, 200}));
}

TEST_F(CaptureTest, FailuresFallBackAndHoldNothing) {
  // The leaf reports the window changed before the DIB, after it and after
  // the copy; the last check of a screen copy comes after the unobscured test.
  void* HeldDib = nullptr;
  void* HeldMemDC = nullptr;
  // Called on the capture thread in the middle of a capture. It notes the handles while T still
  // has them, because a failed capture clears them before it returns.
  Leaf.OnCheck = [&](int) {
    HeldDib = T.Dib;
    HeldMemDC = T.MemDC;
  };
  for (const int At : {1, 2, 3}) {
    SCOPED_TRACE(At);
    // Restarts the count so that ThrowAtCheck refers to a check within the coming capture. Check 1
    // comes before the DIB exists, so the handles are only looked up for 2 and 3.
    Leaf.Checks = 0;
    Leaf.ThrowAtCheck = At;
    const int Before = Leaf.Fallbacks;
    CaptureOnThread(Leaf, T, Queue);
    ExpectFailedCapture(Before + 1);
    // The DIB and its memory DC that the failed capture held are gone.
    if (At > 1) {
      ASSERT_NE(HeldDib, nullptr);
      EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(HeldDib)), 0u);
      EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(HeldMemDC)), 0u);
    }
  }
  Leaf.OnCheck = nullptr;
  Leaf.ThrowAtCheck = 0;
  Leaf.ScreenCopyFlag = true;
  Leaf.UnobscuredAnswer = false;  // covered while it was copied
  CaptureOnThread(Leaf, T, Queue);
  // Three thrown failures and this covered copy make 4. No attempt was reset, since none of these
  // captures succeeded.
  ExpectFailedCapture(4);
  EXPECT_EQ(Leaf.AttemptResets, 0);
  // A good capture afterwards still works.
  Leaf.ScreenCopyFlag = false;
  CaptureOnThread(Leaf, T, Queue);
  EXPECT_EQ(T.Captured.load(), 1);
  UploadPendingWindow(T);
}

TEST_F(CaptureTest, FailurePausesHalfASecondByDefault) {
  CaptureFailurePauseMs.store(500);
  Leaf.ThrowAtCheck = 1;
  const DWORD Start = GetTickCount();
  CaptureOnThread(Leaf, T, Queue);
  // GetTickCount moves in coarse steps, so slightly less than 500 is accepted. The unsigned
  // difference stays right even if the counter wraps in between.
  EXPECT_GE(GetTickCount() - Start, 490u);
  ExpectFailedCapture(1);
}

// A leaf that judges the real window, as the window leaf does.
class CRealStateLeaf final : public CCaptureLeaf {
 public:
  // Windows requires the length to be set before GetWindowPlacement is called on the structure.
  explicit CRealStateLeaf(HWND Wnd) : Wnd(Wnd) { Placement.length = sizeof Placement; }
  HWND Wnd;
  WINDOWPLACEMENT Placement{};
  int Fallbacks = 0;
  // UploadBlock hands out this member's address, so the leaf must outlive anything queued for it.
  // The test empties the queue while the leaf still exists.
  CLightB Block{nullptr, "W:real"};
  // Takes the state that later checks compare with. It must run before the first capture, or the
  // check would compare with a blank placement and throw.
  void ReadPlacement() { GetWindowPlacement(Wnd, &Placement); }
  void* CaptureTarget() const override { return Wnd; }
  void StoreWindowRect(const TWindowRect&) override {}
  void CheckWindowUnchanged() override {
    // Zeroed and given the same length as Placement, because the two are compared byte by byte.
    WINDOWPLACEMENT Now{};
    Now.length = sizeof Now;
    if (!IsWindow(Wnd) || !IsWindowVisible(Wnd) || IsIconic(Wnd) || !GetWindowPlacement(Wnd, &Now) ||
        std::memcmp(&Now, &Placement, sizeof Now) != 0)
      throw ECaptureError(WindowChangedMessage);
  }
  bool ScreenCopy() const override { return false; }
  bool IsWindowUnobscured() override { return false; }
  void IconFallback() override { ++Fallbacks; }
  void ResetCaptureAttempts() override {}
  void ResetCaptureRequests() override {}
  CLightB* UploadBlock() override { return &Block; }
  // The leaf's own wait: a capture thread asked to stop ends it at once.
  bool PauseAfterFailure(uint32_t Milliseconds) override {
    // Records the requested pause without sleeping, so the test can check both that it was asked
    // for and how long it should be.
    Pauses.push_back(Milliseconds);
    return false;
  }
  std::vector<uint32_t> Pauses;
};

TEST_F(CaptureTest, HiddenMovedOrClosedWindowTakesTheFailurePath) {
  CRealStateLeaf Real(Wnd);
  Real.ReadPlacement();
  // A good capture first shows that this leaf accepts an unchanged window, so the failures below
  // come from the changes.
  CaptureOnThread(Real, T, Queue);
  ASSERT_EQ(T.Captured.load(), 1);
  UploadPendingWindow(T);
  EXPECT_EQ(DrainQueue(Queue), 1);

  // The steps are applied one after the other to the same window. Closing comes last because it
  // cannot be undone.
  const std::vector<std::pair<const char*, std::function<void()>>> Changes = {
      {"moved", [&] { SetWindowPos(Wnd, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
      {"hidden", [&] { ShowWindow(Wnd, SW_HIDE); }},
      {"closed", [&] { DestroyWindow(Wnd); }},
  };
  int Fallbacks = 0;
  for (const auto& [Name, Change] : Changes) {
    SCOPED_TRACE(Name);
    Change();
    CGLTestWindow::Pump();
    CaptureOnThread(Real, T, Queue);
    EXPECT_EQ(Real.Fallbacks, ++Fallbacks);
    // The pause is the leaf's, never a plain sleep of the capture.
    EXPECT_EQ(Real.Pauses.size(), static_cast<size_t>(Fallbacks));
    EXPECT_EQ(Real.Pauses.back(), static_cast<uint32_t>(CaptureFailurePauseMs.load()));
    EXPECT_EQ(T.Captured.load(), 0);
    EXPECT_EQ(T.HasDib, 0);
    EXPECT_EQ(T.Pixels, nullptr);
    EXPECT_EQ(DrainQueue(Queue), 0);
    Real.ReadPlacement();  // the next change is judged on its own
  }
}

// An all-black print after a normal picture is taken as a failed print and refused once, which
// raises BlackExceptions to 1. A second black print in a row is believed, and the counter returns
// to 0.
TEST_F(CaptureTest, BlackPrintedPictureIsRefusedOnceThenAccepted) {
  CaptureOnThread(Leaf, T, Queue);
  ASSERT_EQ(T.Captured.load(), 1);
  UploadPendingWindow(T);
  EXPECT_EQ(DrainQueue(Queue), 1);
  EXPECT_GT(T.BlackCount, 0);  // the black band at the bottom
  // No repaint is forced here; the new mode shows when the next capture has the window print
  // itself.
  PaintMode.store(1);
  CaptureOnThread(Leaf, T, Queue);
  EXPECT_EQ(Leaf.RequestResets, 1);
  EXPECT_EQ(T.BlackExceptions, 1);
  ExpectFailedCapture(1);
  CaptureOnThread(Leaf, T, Queue);
  EXPECT_EQ(T.Captured.load(), 1);
  EXPECT_EQ(T.BlackExceptions, 0);
  EXPECT_EQ(Leaf.Fallbacks, 1);
  UploadPendingWindow(T);
}

TEST_F(CaptureTest, WindowWithoutAreaEndsQuietly) {
  HWND Empty = MakePatternWindow(0, 0);
  RECT R{};
  GetWindowRect(Empty, &R);
  // A window manager may enforce a minimum size, and then the case under test cannot be set up.
  if (R.right != R.left && R.bottom != R.top) {
    DestroyWindow(Empty);
    GTEST_SKIP() << "the window manager gave the window an area";
  }
  Leaf.Window = Empty;
  CaptureOnThread(Leaf, T, Queue);
  // Unlike the other failures, an empty window does not call the icon fallback, so the count stays
  // at 0.
  ExpectFailedCapture(0);
  // TearDown only knows the fixture's own window, so this one is destroyed here.
  DestroyWindow(Empty);
}

TEST_F(CaptureTest, InitAndFreeKeepNoHandles) {
  InitWindowTexture(Wnd, T);
  EXPECT_NE(T.GLName, NoGLName);
  EXPECT_EQ(T.Wnd, Wnd);
  EXPECT_EQ(T.SrcWidth, 800);
  // Before a capture the sizes are those of the whole window, so 600 rows round up to 1024. A
  // capture replaces them with the halved ones.
  EXPECT_EQ(T.PotHeight, 1024);
  const DWORD GdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int I = 0; I < 3; ++I) {
    CaptureOnThread(Leaf, T, Queue);
    // Without this upload the picture would still be waiting, and the next capture would return
    // without doing anything.
    UploadPendingWindow(T);
    // Checks keeps counting across captures. It is 3 after the first, so 5 picks the second check
    // of the next capture, when the DIB already exists.
    Leaf.ThrowAtCheck = Leaf.Checks + 2;  // the next one fails after its DIB
    CaptureOnThread(Leaf, T, Queue);
    Leaf.ThrowAtCheck = 0;
  }
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), GdiBefore);
  TTexture* Owned = NewWindowTexture();
  CaptureOnThread(Leaf, *Owned, Queue);
  ASSERT_EQ(Owned->HasDib, 1);
  FreeWindowTexture(Owned);  // with its DIB still held
  EXPECT_EQ(Owned, nullptr);
  // Nothing was uploaded for this texture, so FreeWindowTexture alone has to return the DIB and
  // its memory DC for the count to match.
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), GdiBefore);
}

}  // namespace
