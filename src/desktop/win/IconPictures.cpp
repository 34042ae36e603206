/*
 * Converts an icon into 32-bit pixels with usable alpha and passes them to OpenGL, either at once
 * or through an upload queue. Convert does the shared GDI work, with TConversion owning the
 * handles, and writes into memory its caller supplies. IconToTexture uploads the result directly
 * and so needs a current GL context. The buffer converters fill a new pixel buffer, store it in
 * the texture record, set Captured and push the block. Failures go through Report, which posts a
 * message to the main window, at most one per kind until the flags are reset.
 */
#include "desktop/win/IconPictures.h"

#include <GL/gl.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "render/win/OGLRenderer.h"
#include "render/win/UOglExt.h"

namespace {

std::array<std::atomic<bool>, 4> FailureReported{};

TIconFailure Report(TIconFailure Failure) {
  const auto Index = static_cast<size_t>(Failure);
  // The exchange tests and sets in one step, so of two threads failing alike only one posts. Index
  // 0 is None and is not reported.
  if (Index > 0 && Index < FailureReported.size() && !FailureReported[Index].exchange(true)) {
    // Posted, never sent: the converting thread may hold the scene lock that
    // the GUI thread is waiting for.
    if (HWND Owner = MainWindow) PostMessageA(Owner, WM_ICONPICTUREFAILED, Index, 0);
  }
  return Failure;
}

// GDI objects of one conversion, freed whatever way it ends.
struct TConversion {
  // GetIconInfo creates both bitmaps for the caller, who has to delete them; DropInfo does so.
  ICONINFO Info{};
  bool HaveInfo = false;
  // Icons this conversion made (the path fallback, a scaled copy).
  HICON OwnIcons[2] = {nullptr, nullptr};
  HDC MemDC = nullptr;
  HDC SourceDC = nullptr;
  HDC TargetDC = nullptr;
  HBITMAP MaskDib = nullptr;
  HBITMAP ColourDib = nullptr;
  uint8_t* MaskBits = nullptr;
  uint8_t* ColourBits = nullptr;

  TConversion() = default;
  TConversion(const TConversion&) = delete;
  TConversion& operator=(const TConversion&) = delete;
  ~TConversion() {
    // The device contexts go before the bitmaps because GDI does not delete a bitmap that is still
    // selected into one.
    if (SourceDC) DeleteDC(SourceDC);
    if (TargetDC) DeleteDC(TargetDC);
    if (MemDC) DeleteDC(MemDC);
    DropInfo();
    if (MaskDib) DeleteObject(MaskDib);
    if (ColourDib) DeleteObject(ColourDib);
    for (HICON Icon : OwnIcons) {
      if (Icon) DestroyIcon(Icon);
    }
  }
  void DropInfo() {
    if (Info.hbmColor) DeleteObject(Info.hbmColor);
    if (Info.hbmMask) DeleteObject(Info.hbmMask);
    Info = ICONINFO{};
    HaveInfo = false;
  }
  bool Read(HICON Icon) {
    // Frees the bitmaps of the previous icon, so one conversion can read the given icon, then a
    // fallback or a scaled copy, without leaking.
    DropInfo();
    HaveInfo = Icon != nullptr && GetIconInfo(Icon, &Info);
    return HaveInfo;
  }
};

enum class TStorage { Source, PowerOfTwo };

struct TSizes {
  int32_t SrcWidth = 0, SrcHeight = 0, PotWidth = 0, PotHeight = 0, DibWidth = 0, DibHeight = 0;
};

// A 48 x 48 icon has power-of-two sides of 64. Its DIB is 48 x 48 for Source storage and 64 x 64
// for PowerOfTwo.
TSizes SizesOf(const BITMAP& Colour, TStorage Storage) {
  TSizes S;
  S.SrcWidth = Colour.bmWidth;
  S.SrcHeight = Colour.bmHeight;
  S.PotWidth = NextPowerOfTwo(S.SrcWidth);
  S.PotHeight = NextPowerOfTwo(S.SrcHeight);
  S.DibWidth = Storage == TStorage::Source ? S.SrcWidth : S.PotWidth;
  S.DibHeight = Storage == TStorage::Source ? S.SrcHeight : S.PotHeight;
  return S;
}

// The upper limit is put on the storage size, not the icon's own, because the output buffers are
// filled at storage size.
bool Fits(const TSizes& S) {
  return S.SrcWidth > 0 && S.SrcHeight > 0 && S.DibWidth > 0 && S.DibHeight > 0 && S.DibWidth <= MaxIconSide &&
         S.DibHeight <= MaxIconSide;
}

// The caller owns the icon returned; Convert keeps it in OwnIcons so that it is destroyed with the
// rest.
HICON AssociatedIcon(const std::u16string& Path) {
  // The shell writes the icon's file back into the buffer.
  std::vector<wchar_t> Buffer(std::max<size_t>(Path.size() + 1, MAX_PATH), L'\0');
  std::copy(Path.begin(), Path.end(), Buffer.begin());
  WORD Index = 0;
  return ExtractAssociatedIconW(GetModuleHandleW(nullptr), Buffer.data(), &Index);
}

// Steps shared by the three converters: the icon's bitmaps copied into a mask
// and a colour DIB of the storage size, then the mask-and-alpha rule into Out
// (room for DibWidth x DibHeight pixels) in the given channel order.
TIconFailure Convert(HICON Icon, const std::u16string* FallbackPath, TStorage Storage, bool Bgra, uint8_t* Out,
                     TSizes& Sizes) {
  TConversion C;
  if (!C.Read(Icon) && FallbackPath != nullptr) {
    C.OwnIcons[0] = AssociatedIcon(*FallbackPath);
    C.Read(C.OwnIcons[0]);
  }
  if (!C.HaveInfo) return TIconFailure::NoIconInfo;
  // A black-and-white icon has no colour bitmap; its picture sits in the mask bitmap, which is not
  // converted here.
  if (C.Info.hbmColor == nullptr) return TIconFailure::NoColourPlane;

  BITMAP Colour{}, Mask{};
  GetObjectW(C.Info.hbmColor, sizeof Colour, &Colour);
  Sizes = SizesOf(Colour, Storage);
  if (!Fits(Sizes)) {
    // Too big for the buffers: a copy scaled to fit, keeping the aspect.
    if (Sizes.SrcWidth <= 0 || Sizes.SrcHeight <= 0) return TIconFailure::NoColourPlane;
    const int32_t Longer = std::max(Sizes.SrcWidth, Sizes.SrcHeight);
    // The longer side becomes MaxIconSide and the other shrinks in proportion: an icon twice as
    // wide as high gets half the limit as its height. The floor of 1 keeps a very thin icon from
    // rounding down to nothing.
    const int32_t W = std::max(1, Sizes.SrcWidth * MaxIconSide / Longer);
    const int32_t H = std::max(1, Sizes.SrcHeight * MaxIconSide / Longer);
    HICON Source = C.OwnIcons[0] ? C.OwnIcons[0] : Icon;
    C.OwnIcons[1] = static_cast<HICON>(CopyImage(Source, IMAGE_ICON, W, H, 0));
    // Reading the copy deletes the first pair of bitmaps, so the colour bitmap's measurements and
    // Sizes are taken anew below.
    if (!C.Read(C.OwnIcons[1])) return TIconFailure::NoIconInfo;
    if (C.Info.hbmColor == nullptr) return TIconFailure::NoColourPlane;
    GetObjectW(C.Info.hbmColor, sizeof Colour, &Colour);
    Sizes = SizesOf(Colour, Storage);
    if (!Fits(Sizes)) return TIconFailure::NoDibMemory;
  }
  GetObjectW(C.Info.hbmMask, sizeof Mask, &Mask);

  C.MemDC = CreateCompatibleDC(nullptr);
  BITMAPINFO Header{};
  Header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Header.bmiHeader.biWidth = Sizes.DibWidth;
  Header.bmiHeader.biHeight = Sizes.DibHeight;  // bottom-up
  Header.bmiHeader.biPlanes = 1;
  // At four bytes a pixel the rows need no padding, so pixel i starts at byte 4 * i throughout the
  // loops below.
  Header.bmiHeader.biBitCount = 32;
  Header.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  C.MaskDib = CreateDIBSection(C.MemDC, &Header, DIB_RGB_COLORS, &Bits, nullptr, 0);
  C.MaskBits = static_cast<uint8_t*>(Bits);
  // Cleared so that a failure of the second call cannot leave the mask's address standing in for
  // the colour bits.
  Bits = nullptr;
  C.ColourDib = CreateDIBSection(C.MemDC, &Header, DIB_RGB_COLORS, &Bits, nullptr, 0);
  C.ColourBits = static_cast<uint8_t*>(Bits);
  if (C.MemDC == nullptr || C.MaskDib == nullptr || C.ColourDib == nullptr || C.MaskBits == nullptr ||
      C.ColourBits == nullptr) {
    return TIconFailure::NoDibMemory;
  }
  const size_t Pixels = static_cast<size_t>(Sizes.DibWidth) * static_cast<size_t>(Sizes.DibHeight);
  std::memset(C.MaskBits, 0, Pixels * 4);
  std::memset(C.ColourBits, 0, Pixels * 4);

  C.SourceDC = CreateCompatibleDC(C.MemDC);
  C.TargetDC = CreateCompatibleDC(C.MemDC);
  if (C.SourceDC == nullptr || C.TargetDC == nullptr) return TIconFailure::NoDibMemory;
  const HGDIOBJ OldSource = SelectObject(C.SourceDC, C.Info.hbmMask);
  const HGDIOBJ OldTarget = SelectObject(C.TargetDC, C.MaskDib);
  // Copied to the top left corner. As the rows are stored bottom-up, a picture 48 high in a DIB 64
  // high fills rows 16 to 63 in memory, and the zeroed padding is rows 0 to 15.
  BitBlt(C.TargetDC, 0, 0, Mask.bmWidth, Mask.bmHeight, C.SourceDC, 0, 0, SRCCOPY);
  SelectObject(C.SourceDC, C.Info.hbmColor);
  SelectObject(C.TargetDC, C.ColourDib);
  BitBlt(C.TargetDC, 0, 0, Colour.bmWidth, Colour.bmHeight, C.SourceDC, 0, 0, SRCCOPY);
  // Putting the old objects back frees the bitmaps from the contexts, so they can be deleted
  // later.
  SelectObject(C.SourceDC, OldSource);
  SelectObject(C.TargetDC, OldTarget);
  // GDI may still hold the copies in its batch; they must be carried out before the bits are read
  // directly.
  GdiFlush();

  bool HasAlpha = false;
  // One pixel with a nonzero fourth byte is enough to treat the icon as having alpha. Icons
  // without it leave that byte at 0 everywhere.
  for (size_t i = 0; i < Pixels && !HasAlpha; ++i) HasAlpha = C.ColourBits[4 * i + 3] != 0;
  for (size_t i = 0; i < Pixels; ++i) {
    const uint8_t* Px = C.ColourBits + 4 * i;
    const uint8_t* M = C.MaskBits + 4 * i;
    // Where the mask is white in all three channels, meaning transparent, this value goes out
    // unchanged.
    uint8_t Alpha = Px[3];
    if (M[0] == 0 || M[1] == 0 || M[2] == 0) {
      // Opaque in the mask: a weak alpha would show as a dark fringe on the
      // blended quads, and an icon without alpha is wholly opaque there.
      if (Alpha < 89) Alpha = 0;
      // In an icon with alpha, an opaque mask pixel of alpha 60 has become 0 and one of 120 stays
      // 120. In an icon without alpha the same pixel reads 0 and becomes 255 here.
      if (!HasAlpha) Alpha = 255;
    }
    uint8_t* O = Out + 4 * i;
    // The DIB stores blue first, so BGRA output is a straight copy and RGBA output swaps the outer
    // two channels.
    O[0] = Bgra ? Px[0] : Px[2];
    O[1] = Px[1];
    O[2] = Bgra ? Px[2] : Px[0];
    O[3] = Alpha;
  }
  return TIconFailure::None;
}

void TextureShare(TTexture& T) {
  // Gives the stored side in 256ths of the picture's side. For 48 in 64 that is 16384 / 48 = 341
  // with a remainder, so 345; a side of 64 in 64 divides evenly and gives 256. Src must not be 0,
  // which Fits has ensured by then.
  auto Share = [](int32_t Pot, int32_t Src) { return Pot * 256 / Src + (Pot * 256 % Src != 0 ? 4 : 0); };
  T.TexWidth = Share(T.PotWidth, T.SrcWidth);
  T.TexHeight = Share(T.PotHeight, T.SrcHeight);
  T.Width = 256;
  T.Height = 256;
}

void StoreSizes(TTexture& T, const TSizes& S) {
  T.SrcWidth = S.SrcWidth;
  T.SrcHeight = S.SrcHeight;
  T.PotWidth = S.PotWidth;
  T.PotHeight = S.PotHeight;
  T.Width = S.SrcWidth;
  T.Height = S.SrcHeight;
  T.TexWidth = S.PotWidth;
  T.TexHeight = S.PotHeight;
  T.DibWidth = S.DibWidth;
  T.DibHeight = S.DibHeight;
}

// The queuing converters: a new buffer, the conversion, the sizes, the push.
// On any failure T is as before and nothing is queued.
template <class TFinish>
TIconFailure ConvertToBuffer(CLightB* Block, HICON Icon, const std::u16string* Path, bool Bgra, TTexture& T,
                             CQueueFIFO& Queue, bool (*Push)(CQueueFIFO&, CLightB*), TFinish Finish) {
  // A set flag means T still holds an earlier picture, so the request is dropped without counting
  // as a failure.
  if (T.Captured.load(std::memory_order_acquire) != 0) return TIconFailure::None;
  uint8_t* Buffer = NewPixelBuffer(IconBufferBytes);
  if (Buffer == nullptr) return Report(TIconFailure::NoDibMemory);
  TSizes Sizes;
  // Set beforehand so that an exception inside Convert is handled as a failure and the buffer is
  // freed.
  TIconFailure Failure = TIconFailure::NoDibMemory;
  try {
    Failure = Convert(Icon, Path, TStorage::PowerOfTwo, Bgra, Buffer, Sizes);
  } catch (...) {
  }
  if (Failure != TIconFailure::None) {
    FreePixelBuffer(Buffer);
    return Report(Failure);
  }
  // A previous buffer that was never uploaded (its push was refused) is gone
  // already; T holds none while Captured is clear.
  T.Pixels = Buffer;
  StoreSizes(T, Sizes);
  // Reads the source and power-of-two sides, so it has to follow StoreSizes, whose Width, Height,
  // TexWidth and TexHeight it replaces.
  TextureShare(T);
  T.Kind = 2;
  Finish(T);
  // Set before the push because the block may be taken from the queue at once. The release order
  // makes the buffer, the sizes and what Finish wrote visible to a thread that reads the flag with
  // acquire.
  T.Captured.store(1, std::memory_order_release);
  if (!Push(Queue, Block)) {
    // A refused push takes the buffer back and returns None, so no message is shown for it.
    T.Captured.store(0, std::memory_order_release);
    T.Pixels = nullptr;
    FreePixelBuffer(Buffer);
    return TIconFailure::None;
  }
  T.Valid = 1;
  return TIconFailure::None;
}

}  // namespace

const char* IconFailureText(TIconFailure Failure) {
  switch (Failure) {
    case TIconFailure::NoIconInfo: return "Icon has no GetIconInfo";
    case TIconFailure::NoColourPlane: return "Icon has no colour plane";
    case TIconFailure::NoDibMemory: return "CreateDIBSection Get no memory";
    default: return nullptr;
  }
}

bool HandleIconPictureFailure(HWND Owner, WPARAM Failure) {
  // The range is checked before the cast since the number arrives as a message parameter. None has
  // no text and gives false as well.
  const char* Text = Failure < 4 ? IconFailureText(static_cast<TIconFailure>(Failure)) : nullptr;
  if (Text == nullptr) return false;
  MessageBoxA(Owner, Text, IconFailureCaption, MB_OK);
  return true;
}

// Afterwards each kind of failure can be reported once more.
void ResetIconFailureReports() {
  for (auto& Flag : FailureReported) Flag.store(false);
}

TIconFailure IconToTexture(HICON Icon, const std::u16string& Path, TTexture& T) {
  // Room for the largest picture that Fits lets through, at four bytes a pixel.
  std::vector<uint8_t> Working(static_cast<size_t>(MaxIconSide) * MaxIconSide * 4);
  TSizes Sizes;
  TIconFailure Failure = TIconFailure::NoDibMemory;
  try {
    Failure = Convert(Icon, &Path, TStorage::Source, false, Working.data(), Sizes);
  } catch (...) {
  }
  if (Failure != TIconFailure::None) return Report(Failure);

  // The old texture is deleted only after the conversion has succeeded, so a failed one leaves the
  // previous picture in use.
  if (T.GLName != NoGLName) {
    GLuint Old = T.GLName;
    glDeleteTextures(1, &Old);
  }
  GLuint Name = 0;
  glGenTextures(1, &Name);
  T.GLName = Name;
  glBindTexture(GL_TEXTURE_2D, Name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // Has to be on before glTexImage2D, since it is the upload that builds the smaller levels the
  // minifying filter below needs.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_VALUE, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Sizes.SrcWidth, Sizes.SrcHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               Working.data());
  // The whole texture is the picture.
  T.SrcWidth = T.SrcHeight = T.DibWidth = T.DibHeight = T.PotWidth = T.PotHeight = 256;
  T.Width = T.Height = T.TexWidth = T.TexHeight = 256;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  T.Valid = 1;
  return TIconFailure::None;
}

TIconFailure IconToRGBABuffer(CLightB* Block, HICON Icon, const std::u16string& Path, TTexture& T,
                              CQueueFIFO& Queue) {
  return ConvertToBuffer(Block, Icon, &Path, false, T, Queue, QueuePushIcon, [](TTexture&) {});
}

TIconFailure IconToRGBABuffer(CLightB* Block, HICON Icon, const std::u16string& Path, TTexture& T) {
  // With no renderer or queue there is nowhere to send the picture; that counts as nothing to do,
  // not as a failure.
  if (Renderer == nullptr || !Renderer->IconUploadQueue) return TIconFailure::None;
  return IconToRGBABuffer(Block, Icon, Path, T, *Renderer->IconUploadQueue);
}

TIconFailure IconToBGRABuffer(CLightB* Block, HICON Icon, TTexture& T, CQueueFIFO& Queue) {
  // No path is passed, so an icon that cannot be read has no fallback here. The lambda runs after
  // StoreSizes, which lets it take the new source size as the content box, and before Captured is
  // set, so the box is published with the pixels.
  return ConvertToBuffer(Block, Icon, nullptr, true, T, Queue, QueuePushWindow, [](TTexture& R) {
    R.BlackCount = 0;
    R.ContentBox = TPictureBox{0, R.SrcWidth, 0, R.SrcHeight};
  });
}

TIconFailure IconToBGRABuffer(CLightB* Block, HICON Icon, TTexture& T) {
  if (Renderer == nullptr || !Renderer->WindowUploadQueue) return TIconFailure::None;
  return IconToBGRABuffer(Block, Icon, T, *Renderer->WindowUploadQueue);
}
