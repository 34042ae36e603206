// The picture record shared by window pictures, icon pictures, the wallpaper
// and the icon-base pictures. The Windows handles (the DIB, the bitmap it
// replaced, the window and its DCs) are kept as opaque pointers so that
// platform-free code can hold the record; only Textures.cpp reads them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A content box in pixels of the picture: columns counted from 0, rows from 1
// at the picture's top row.
struct TPictureBox {
  int32_t MinX = 0;
  int32_t MaxX = 0;
  int32_t MinRow = 0;
  int32_t MaxRow = 0;
};

inline constexpr uint32_t NoGLName = 0xFFFFFFFF;

// Each pair holds the picture being made (written by the capture thread) and
// the picture uploaded (written by the upload on the GUI thread, read by the
// drawing code): SrcWidth/Height against Width/Height, PotWidth/Height against
// TexWidth/Height, ContentBox against Box, Kind against TexKind.
struct TTexture {
  uint32_t GLName = NoGLName;
  uint8_t Kind = 0;  // 1 BGR 24-bit, 2 BGRA 32-bit, 3 luminance 8-bit
  int32_t Width = 0;
  int32_t Height = 0;
  TPictureBox Box;
  int32_t TexWidth = 0;
  int32_t TexHeight = 0;
  // Kind of the uploaded picture: the capture thread may already be writing
  // Kind for the next one while this one is drawn.
  uint8_t TexKind = 0;
  int32_t SrcWidth = 0;
  int32_t SrcHeight = 0;
  int32_t PotWidth = 0;
  int32_t PotHeight = 0;
  int32_t DibWidth = 0;
  int32_t DibHeight = 0;
  uint8_t HasDib = 0;
  void* Dib = nullptr;  // HBITMAP
  void* OldBitmap = nullptr;  // HGDIOBJ the DIB replaced in MemDC
  uint8_t* Pixels = nullptr;  // bottom-up rows
  void* Wnd = nullptr;  // HWND
  void* WindowDC = nullptr;  // HDC
  void* MemDC = nullptr;  // HDC
  // Set last by the producer thread, cleared by the upload: the hand-over flag.
  std::atomic<uint8_t> Captured{0};
  uint8_t Valid = 0;
  int32_t BlackCount = 0;
  int32_t BlackExceptions = 0;
  std::array<int32_t, 2> BlackHistory{};  // indexed by sample number mod 2
  int32_t BlackSamples = 0;
  uint8_t* FirstContent = nullptr;
  uint8_t* LastContent = nullptr;
  TPictureBox ContentBox;
};
static_assert(std::is_standard_layout_v<TTexture>);

// The smallest power of two not below N; 0 for N below 1, and 0 above 2^30,
// whose power of two does not fit in 32 bits.
int32_t NextPowerOfTwo(int32_t N);

// A new record: every field zero, no GL name. The record is freed by
// FreeWindowTexture (Textures.h) on the GUI thread, which also drops its GL
// texture and its DIB.
TTexture* NewWindowTexture();

// A plain pixel buffer for Pixels (the icon converters make them); the upload
// frees it with FreePixelBuffer. nullptr when the memory is not there.
uint8_t* NewPixelBuffer(size_t Bytes);
void FreePixelBuffer(uint8_t* Buffer);
