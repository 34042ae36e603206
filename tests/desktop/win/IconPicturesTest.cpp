/*
 * Draws GDI icons pixel by pixel, has them converted into pixel buffers or an OpenGL texture, and
 * compares pixels, sizes, queue counts and failure reports with worked values. The fixture shares
 * one texture T, one queue and an invisible window that stands in as MainWindow and collects the
 * posted failures. ToBuffer converts and empties the queue at once, so the pixels stay with the
 * test. Before T can take another picture, its pixels must be freed and Captured cleared, because
 * a picture still waiting is left alone.
 */
#include "desktop/win/IconPictures.h"

#include <gtest/gtest.h>
#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "QueueDrain.h"
#include "render/FakeCaptureLeaf.h"
#include "render/FrameState.h"
#include "render/win/GLTestWindow.h"
#include "render/win/OGLRenderer.h"

namespace {

struct TRGBA {
  uint8_t R, G, B, A;
  bool operator==(const TRGBA&) const = default;
};
// Lets a failed EXPECT_EQ print the pixel; without the int casts the bytes would come out as
// characters.
std::ostream& operator<<(std::ostream& Out, const TRGBA& C) {
  return Out << "(" << int(C.R) << "," << int(C.G) << "," << int(C.B) << "," << int(C.A) << ")";
}

// An icon of Width x Height made from a colour function (BGRA as the DIB
// holds it, y from the top) and a mask function (true: white, transparent).
HICON MakeIcon(int Width, int Height, const std::function<TRGBA(int, int)>& Colour,
               const std::function<bool(int, int)>& WhiteMask) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  // A negative height makes the DIB top-down, so memory row 0 is the top row and y can be used as
  // it is. Rows of 32-bit pixels need no padding.
  Info.bmiHeader.biHeight = -Height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  void* Bits = nullptr;
  HBITMAP ColourBitmap = CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  auto* Px = static_cast<uint8_t*>(Bits);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      const TRGBA C = Colour(x, y);
      uint8_t* P = Px + 4 * (size_t(y) * Width + x);
      P[0] = C.B, P[1] = C.G, P[2] = C.R, P[3] = C.A;
    }
  }
  // CreateBitmap expects each monochrome row padded to 16 bits: a width of 48 gives 6 bytes, a
  // width of 129 gives 18.
  const int Stride = ((Width + 15) / 16) * 2;
  std::vector<uint8_t> MaskBits(size_t(Stride) * Height, 0);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
      if (WhiteMask(x, y)) MaskBits[size_t(y) * Stride + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  HBITMAP Mask = CreateBitmap(Width, Height, 1, 1, MaskBits.data());
  ICONINFO Icon{TRUE, 0, 0, Mask, ColourBitmap};
  HICON Result = CreateIconIndirect(&Icon);
  // CreateIconIndirect copies both bitmaps, so they are still ours to delete.
  DeleteObject(Mask);
  DeleteObject(ColourBitmap);
  return Result;
}

// A monochrome icon: a mask of twice the height and no colour bitmap.
HICON MakeMonochromeIcon() {
  // 32 pixels make 4 bytes a row. The upper 32 of the 64 rows are the AND mask and the lower 32
  // the XOR mask, which is how an icon without a colour bitmap stores its picture.
  std::vector<uint8_t> Bits(4 * 64, 0xF0);
  HBITMAP Mask = CreateBitmap(32, 64, 1, 1, Bits.data());
  ICONINFO Icon{TRUE, 0, 0, Mask, nullptr};
  HICON Result = CreateIconIndirect(&Icon);
  DeleteObject(Mask);
  return Result;
}

// The output pixel at (x, y from the picture's top) of a bottom-up storage of
// DibWidth x DibHeight.
TRGBA PixelAt(const TTexture& T, int X, int Y) {
  // With a DibHeight of 64, Y = 0 reads memory row 63 and Y = 63 reads row 0. The four bytes are
  // returned in memory order, so for a BGRA buffer the field R holds blue.
  const uint8_t* P = T.Pixels + 4 * (size_t(T.DibHeight - 1 - Y) * T.DibWidth + X);
  return {P[0], P[1], P[2], P[3]};
}

// Failures this thread's message queue got, in order.
std::vector<WPARAM> PostedFailures(HWND Window) {
  std::vector<WPARAM> Out;
  MSG Message;
  // Takes out failure messages alone and never blocks. Removing them means that a second call
  // returns just what was posted since.
  while (PeekMessageA(&Message, Window, WM_ICONPICTUREFAILED, WM_ICONPICTUREFAILED, PM_REMOVE)) {
    Out.push_back(Message.wParam);
  }
  return Out;
}

class IconPicturesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A kind of failure is reported once, so a report made by an earlier test would otherwise
    // silence the same one here.
    ResetIconFailureReports();
    Window = CreateWindowExA(0, "STATIC", "icon failures", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(Window, nullptr);
    MainWindow = Window;
  }
  void TearDown() override {
    DrainQueue(Queue);
    if (T.Pixels != nullptr) FreePixelBuffer(T.Pixels);
    T.Pixels = nullptr;
    // Cleared before the window goes, so that the global never names a destroyed window.
    MainWindow = nullptr;
    DestroyWindow(Window);
  }
  // Converts into T (RGBA unless Bgra) and takes the pixels out of the queue.
  TIconFailure ToBuffer(HICON Icon, bool Bgra = false) {
    const TIconFailure F = Bgra ? IconToBGRABuffer(&Leaf.Block, Icon, T, Queue)
                                : IconToRGBABuffer(&Leaf.Block, Icon, u"", T, Queue);
    // Keeps the number of entries the conversion pushed: 1 for a new picture, 0 after a failure or
    // when a picture was waiting.
    Queued = DrainQueue(Queue);
    return F;
  }

  HWND Window = nullptr;
  CFakeCaptureLeaf Leaf;
  TTexture T;
  CQueueFIFO Queue;
  int Queued = 0;
};

TEST_F(IconPicturesTest, MaskAndAlphaRule) {
  // Left half opaque in the mask, right half transparent; rows differ in alpha.
  const auto WhiteRight = [](int x, int) { return x >= 16; };
  struct TCase {
    const char* What;
    std::function<TRGBA(int, int)> Colour;
    // Expected output at (4, y) and (20, y) for y = 0, 8, 16.
    TRGBA Opaque[3], Transparent[3];
  } Cases[] = {
      {"no alpha: opaque where the mask is black, the copied alpha 0 elsewhere",
       [](int, int) { return TRGBA{200, 100, 50, 0}; },
       {{200, 100, 50, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
       {{200, 100, 50, 0}, {200, 100, 50, 0}, {200, 100, 50, 0}}},
      {"alpha: below 89 gone where opaque, kept where transparent",
       [](int, int y) { return TRGBA{10, 20, 30, uint8_t(y < 8 ? 88 : y < 16 ? 89 : 250)}; },
       {{10, 20, 30, 0}, {10, 20, 30, 89}, {10, 20, 30, 250}},
       {{10, 20, 30, 88}, {10, 20, 30, 89}, {10, 20, 30, 250}}},
  };
  for (const TCase& Case : Cases) {
    HICON Icon = MakeIcon(32, 32, Case.Colour, WhiteRight);
    ASSERT_NE(Icon, nullptr);
    ASSERT_EQ(ToBuffer(Icon), TIconFailure::None) << Case.What;
    EXPECT_EQ(Queued, 1);
    ASSERT_NE(T.Pixels, nullptr);
    for (int i = 0; i < 3; ++i) {
      // Column 4 lies in the opaque half of the mask and column 20 in the transparent half. In the
      // second case rows 0, 8 and 16 have alpha 88, 89 and 250, so column 4 gives 0, 89 and 250:
      // 89 is the lowest alpha that survives there.
      EXPECT_EQ(PixelAt(T, 4, 8 * i), Case.Opaque[i]) << Case.What << " row " << 8 * i;
      EXPECT_EQ(PixelAt(T, 20, 8 * i), Case.Transparent[i]) << Case.What << " row " << 8 * i;
    }
    EXPECT_EQ(T.Kind, 2);
    EXPECT_EQ(T.Captured.load(), 1);
    EXPECT_EQ(T.Valid, 1);
    EXPECT_EQ(T.TexWidth, 256);
    EXPECT_EQ(T.Width, 256);
    // The caller's icon is still the caller's.
    ICONINFO Info{};
    // GetIconInfo succeeds only on a live icon. It hands out new bitmaps, which have to be deleted
    // here.
    EXPECT_TRUE(GetIconInfo(Icon, &Info));
    DeleteObject(Info.hbmColor);
    DeleteObject(Info.hbmMask);
    DestroyIcon(Icon);
    FreePixelBuffer(T.Pixels);
    T.Pixels = nullptr;
    T.Captured.store(0);
  }
}

TEST_F(IconPicturesTest, A48IconFillsTheTopLeftOfItsStorageAndSharesTheTexture) {
  HICON Icon = MakeIcon(48, 48, [](int, int) { return TRGBA{1, 2, 3, 0}; }, [](int, int) { return false; });
  ASSERT_EQ(ToBuffer(Icon), TIconFailure::None);
  DestroyIcon(Icon);
  EXPECT_EQ(T.SrcWidth, 48);
  EXPECT_EQ(T.PotWidth, 64);
  EXPECT_EQ(T.DibWidth, 64);
  // The icon covers 48 of the 64 storage pixels, so the texture is drawn larger than the picture's
  // 256: 345 * 48 / 64 is about 259, just enough for the icon to fill the picture. A 32 icon fills
  // its storage, and there both sizes are 256.
  EXPECT_EQ(T.TexWidth, 345);
  EXPECT_EQ(T.TexHeight, 345);
  EXPECT_EQ(T.Width, 256);
  EXPECT_EQ(PixelAt(T, 0, 0), (TRGBA{1, 2, 3, 255}));
  EXPECT_EQ(PixelAt(T, 47, 47), (TRGBA{1, 2, 3, 255}));
  // The rest of the storage has a black mask: opaque black without alpha.
  EXPECT_EQ(PixelAt(T, 48, 0), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(T, 0, 48), (TRGBA{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(T, 63, 63), (TRGBA{0, 0, 0, 255}));
}

TEST_F(IconPicturesTest, WindowIconsAreBGRAAtTheirOwnSize) {
  HICON Icon = MakeIcon(48, 32, [](int, int) { return TRGBA{200, 100, 50, 255}; }, [](int, int) { return false; });
  // A leftover count, to show that a new picture starts again from 0.
  T.BlackCount = 9;
  ASSERT_EQ(ToBuffer(Icon, true), TIconFailure::None);
  DestroyIcon(Icon);
  EXPECT_EQ(Queued, 1);
  // The source has red 200 and blue 50; PixelAt reads the bytes in order, so blue comes first.
  EXPECT_EQ(PixelAt(T, 0, 0), (TRGBA{50, 100, 200, 255}));
  EXPECT_EQ(T.BlackCount, 0);
  EXPECT_EQ(T.ContentBox.MaxX, 48);
  EXPECT_EQ(T.ContentBox.MaxRow, 32);
  // A picture still waiting is left alone.
  uint8_t* Waiting = T.Pixels;
  HICON Other = MakeIcon(16, 16, [](int, int) { return TRGBA{}; }, [](int, int) { return false; });
  // None says that nothing failed, not that a picture was made: both calls return it without
  // converting.
  EXPECT_EQ(ToBuffer(Other, true), TIconFailure::None);
  EXPECT_EQ(ToBuffer(Other, false), TIconFailure::None);
  DestroyIcon(Other);
  EXPECT_EQ(Queued, 0);
  EXPECT_EQ(T.Pixels, Waiting);
  EXPECT_EQ(T.SrcWidth, 48);
}

TEST_F(IconPicturesTest, LargeIconsAreScaledToFit) {
  // 129 is the smallest side above the 128 limit, 256 is exactly twice the limit; both must end at
  // 128.
  for (const int Side : {129, 256}) {
    HICON Icon = MakeIcon(Side, Side, [](int, int) { return TRGBA{9, 9, 9, 255}; }, [](int, int) { return false; });
    ASSERT_NE(Icon, nullptr);
    ASSERT_EQ(ToBuffer(Icon), TIconFailure::None) << Side;
    DestroyIcon(Icon);
    EXPECT_EQ(T.SrcWidth, 128) << Side;
    EXPECT_EQ(T.PotWidth, 128) << Side;
    // The far corner shows that the scaled drawing reaches the last row and column.
    EXPECT_EQ(PixelAt(T, 127, 127), (TRGBA{9, 9, 9, 255})) << Side;
    FreePixelBuffer(T.Pixels);
    T.Pixels = nullptr;
    T.Captured.store(0);
  }
}

TEST_F(IconPicturesTest, FailuresKeepThePictureQueueNothingAndReportOnce) {
  // Marker values that a conversion of this icon would not leave, so a write to the sizes before
  // the failure would show.
  T.SrcWidth = 7;
  T.TexWidth = 11;
  T.Valid = 1;
  HICON Mono = MakeMonochromeIcon();
  ASSERT_NE(Mono, nullptr);
  EXPECT_EQ(ToBuffer(Mono), TIconFailure::NoColourPlane);
  EXPECT_EQ(ToBuffer(Mono, true), TIconFailure::NoColourPlane);
  // No icon, and (for window icons) no path to fall back on.
  EXPECT_EQ(ToBuffer(nullptr, true), TIconFailure::NoIconInfo);
  DestroyIcon(Mono);
  EXPECT_EQ(Queued, 0);
  EXPECT_EQ(T.Pixels, nullptr);
  EXPECT_EQ(T.Captured.load(), 0);
  EXPECT_EQ(T.SrcWidth, 7);
  EXPECT_EQ(T.TexWidth, 11);
  // Three failures give two messages, since both converters share the once-only report. The wParam
  // is the failure's number: 2 for the missing colour plane, then 1 for the missing icon.
  EXPECT_EQ(PostedFailures(Window), (std::vector<WPARAM>{2, 1}));
  EXPECT_STREQ(IconFailureText(TIconFailure::NoColourPlane), "Icon has no colour plane");
  EXPECT_FALSE(HandleIconPictureFailure(Window, 0));
  EXPECT_FALSE(HandleIconPictureFailure(Window, 4));
}

TEST_F(IconPicturesTest, ARefusedPushLeavesNothingBehind) {
  HICON Icon = MakeIcon(32, 32, [](int, int) { return TRGBA{}; }, [](int, int) { return false; });
  // The queue refuses a nil block.
  EXPECT_EQ(IconToRGBABuffer(nullptr, Icon, u"", T, Queue), TIconFailure::None);
  DestroyIcon(Icon);
  // The buffer and the Captured mark must be taken back when the push is refused; otherwise T
  // would count as waiting for ever, with no queue entry to collect it.
  EXPECT_EQ(DrainQueue(Queue), 0);
  EXPECT_EQ(T.Pixels, nullptr);
  EXPECT_EQ(T.Captured.load(), 0);
}

// The worker converts while holding SceneLock. Its report must be posted, not sent: a sent message
// would wait for this thread to handle it, while this thread waits for the lock.
TEST_F(IconPicturesTest, AFailureOnAWorkerHangsNothingWhileTheGUIThreadWaitsForTheSceneLock) {
  HICON Mono = MakeMonochromeIcon();
  std::atomic<bool> Locked{false};
  std::thread Worker([&] {
    std::lock_guard<std::recursive_mutex> Lock(SceneLock);
    // Set with the lock already held, so this thread starts trying only once the worker has it;
    // otherwise it could win the lock first and prove nothing.
    Locked.store(true);
    TTexture W;
    IconToRGBABuffer(&Leaf.Block, Mono, u"", W, Queue);
  });
  while (!Locked.load()) std::this_thread::yield();
  // The GUI thread blocks on the lock without pumping, as a frame does.
  const auto Start = std::chrono::steady_clock::now();
  bool Got = false;
  // try_lock handles no messages, so the wait is like a blocked frame, but it is bounded to 10 s.
  while (!Got && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10)) {
    Got = SceneLock.try_lock();
    if (!Got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(Got);
  SceneLock.unlock();
  Worker.join();
  DestroyIcon(Mono);
  EXPECT_EQ(PostedFailures(Window), (std::vector<WPARAM>{2}));
}

TEST(IconToTexture, UploadsAtTheIconsOwnSizeAndTheWholeTextureIsThePicture) {
  // The GL calls below need the context this window provides, so it has to outlive them.
  CGLTestWindow GL;
  ASSERT_TRUE(GL.Ready());
  HICON Icon = MakeIcon(32, 32, [](int, int) { return TRGBA{255, 0, 0, 0}; }, [](int, int) { return false; });
  TTexture T;
  T.Kind = 3;
  ASSERT_EQ(IconToTexture(Icon, u"", T), TIconFailure::None);
  DestroyIcon(Icon);
  ASSERT_NE(T.GLName, NoGLName);
  GLint W = 0, H = 0;
  glBindTexture(GL_TEXTURE_2D, T.GLName);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &W);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &H);
  EXPECT_EQ(W, 32);
  EXPECT_EQ(H, 32);
  std::vector<uint8_t> Texels(32 * 32 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Texels.data());
  // The source alpha was 0 throughout, so the alpha of 255 comes from the black mask.
  EXPECT_EQ(Texels[0], 255);
  EXPECT_EQ(Texels[3], 255);
  // The stored texture is 32 x 32, but the recorded sizes all say 256. Picture and storage are
  // then equal, and drawing uses the whole texture.
  for (const int32_t V : {T.SrcWidth, T.SrcHeight, T.DibWidth, T.DibHeight, T.PotWidth, T.PotHeight, T.Width,
                          T.Height, T.TexWidth, T.TexHeight}) {
    EXPECT_EQ(V, 256);
  }
  EXPECT_EQ(T.Valid, 1);
  // A direct upload keeps the Kind it was given, where the buffer conversion sets 2.
  EXPECT_EQ(T.Kind, 3);
  GLuint Name = T.GLName;
  glDeleteTextures(1, &Name);
}

}  // namespace
