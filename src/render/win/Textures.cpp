#include "render/win/Textures.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "render/ImageHalving.h"
#include "render/win/GLDrawKit.h"
#include "render/win/OGLRenderer.h"
#include "render/PictureFit.h"
#include "render/win/UOglExt.h"

std::atomic<int32_t> CaptureFailurePauseMs{500};

namespace {

// Bigger files are refused before any allocation: no picture of that size
// could become one texture anyway.
constexpr LONGLONG MaxPictureFileBytes = 256ll << 20;
constexpr size_t MaxPictureRowsBytes = size_t{512} << 20;

HBITMAP AsBitmap(void* Handle) { return static_cast<HBITMAP>(Handle); }
HDC AsDC(void* Handle) { return static_cast<HDC>(Handle); }
HWND AsWindow(void* Handle) { return static_cast<HWND>(Handle); }

// Without a current context every GL call fails, and under Wine every
// glGetError then reports GL_INVALID_OPERATION anew: nothing may wait for the
// errors to run out, and nothing is called at all.
bool HasCurrentContext() { return wglGetCurrentContext() != nullptr; }

// A context keeps one flag per kind of error, so a working one is empty
// after a few reads.
void DrainGLErrors() {
  for (int I = 0; I < 16 && glGetError() != GL_NO_ERROR; ++I) {
  }
}

// Without a context the name cannot be deleted from here; it is forgotten.
void DeleteTextureName(TTexture& T) {
  if (T.GLName != NoGLName) {
    GLuint Name = T.GLName;
    if (HasCurrentContext()) glDeleteTextures(1, &Name);
    T.GLName = NoGLName;
    ForgetDrawKitState();
  }
}

void NewTextureName(TTexture& T) {
  DeleteTextureName(T);
  if (!HasCurrentContext()) return;
  GLuint Name = 0;
  glGenTextures(1, &Name);
  T.GLName = Name;
  // The uploads bind the new name directly.
  ForgetDrawKitState();
}

// Releases a window DC the capture still holds, once.
void ReleaseWindowDC(TTexture& T) {
  if (T.WindowDC != nullptr) {
    ReleaseDC(AsWindow(T.Wnd), AsDC(T.WindowDC));
    T.WindowDC = nullptr;
  }
}

// The file's bytes in a stream of their own memory.
IStream* OpenFileStream(const std::string& Path, LONG& Size) {
  HANDLE File = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return nullptr;
  IStream* Stream = nullptr;
  LARGE_INTEGER FileSize{};
  if (GetFileSizeEx(File, &FileSize) && FileSize.QuadPart > 0 && FileSize.QuadPart <= MaxPictureFileBytes) {
    const DWORD Bytes = static_cast<DWORD>(FileSize.QuadPart);
    if (HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, Bytes); Memory != nullptr) {
      DWORD Read = 0;
      void* Target = GlobalLock(Memory);
      const bool Complete = Target != nullptr && ReadFile(File, Target, Bytes, &Read, nullptr) && Read == Bytes;
      if (Target != nullptr) GlobalUnlock(Memory);
      // The stream frees the memory when it is released.
      if (Complete && SUCCEEDED(CreateStreamOnHGlobal(Memory, TRUE, &Stream))) {
        Size = static_cast<LONG>(Bytes);
      } else {
        GlobalFree(Memory);
        Stream = nullptr;
      }
    }
  }
  CloseHandle(File);
  return Stream;
}

// GetDIBits converts any bitmap, palette ones included, into 24-bit rows of
// real colours; OleLoadPicture's bitmap has no bits pointer of its own under
// Wine, so this is the one way to its pixels everywhere.
bool ReadBitmapRows(HBITMAP Bitmap, int32_t Width, int32_t Height, std::vector<uint8_t>& Rows) {
  const size_t Pitch = PictureRowPitch(Width);
  if (Pitch == 0 || Height <= 0 || Pitch > MaxPictureRowsBytes / size_t(Height)) return false;
  try {
    Rows.assign(Pitch * size_t(Height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = Height;  // bottom-up
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 24;
  Info.bmiHeader.biCompression = BI_RGB;
  HDC DC = CreateCompatibleDC(nullptr);
  if (DC == nullptr) return false;
  const int Lines = GetDIBits(DC, Bitmap, 0, static_cast<UINT>(Height), Rows.data(), &Info, DIB_RGB_COLORS);
  DeleteDC(DC);
  if (Lines != Height) {
    Rows.clear();
    return false;
  }
  return true;
}

void ClearUploadedPicture(TTexture& T) {
  T.Valid = 0;
  T.Width = T.Height = 0;
  T.TexWidth = T.TexHeight = 0;
  T.TexKind = 0;
  T.Box = TPictureBox{};
}

}  // namespace

// --- TOleImage ---------------------------------------------------------------

TOleImage::TOleImage(TOleImage&& Other) noexcept
    : Header(Other.Header), Bitmap(Other.Bitmap), PictureObject(Other.PictureObject), Rows(std::move(Other.Rows)) {
  Other.Header = BITMAP{};
  Other.Bitmap = nullptr;
  Other.PictureObject = nullptr;
}

TOleImage& TOleImage::operator=(TOleImage&& Other) noexcept {
  if (this != &Other) {
    Clear();
    Header = Other.Header;
    Bitmap = Other.Bitmap;
    PictureObject = Other.PictureObject;
    Rows = std::move(Other.Rows);
    Other.Header = BITMAP{};
    Other.Bitmap = nullptr;
    Other.PictureObject = nullptr;
  }
  return *this;
}

TOleImage::~TOleImage() { Clear(); }

void TOleImage::Clear() {
  if (PictureObject != nullptr) PictureObject->Release();
  PictureObject = nullptr;
  Bitmap = nullptr;
  Header = BITMAP{};
  Rows.clear();
  Rows.shrink_to_fit();
}

// --- The record ----------------------------------------------------------------

void FreeTextureDIB(TTexture& T) {
  if (T.HasDib) {
    if (T.MemDC != nullptr) {
      SelectObject(AsDC(T.MemDC), static_cast<HGDIOBJ>(T.OldBitmap));
      DeleteDC(AsDC(T.MemDC));
    }
    if (T.Dib != nullptr) DeleteObject(AsBitmap(T.Dib));
    T.MemDC = nullptr;
    T.Dib = nullptr;
    T.OldBitmap = nullptr;
    T.Pixels = nullptr;
  }
  T.HasDib = 0;
}

void FreeWindowTexture(TTexture*& T) {
  if (T == nullptr) return;
  FreeTextureDIB(*T);
  // A plain buffer of an icon converter that never reached the upload.
  FreePixelBuffer(T->Pixels);
  T->Pixels = nullptr;
  DeleteTextureName(*T);
  delete T;
  T = nullptr;
}

void SizeTextureToWindow(HWND Wnd, TTexture& T) {
  RECT Rect{};
  GetWindowRect(Wnd, &Rect);
  T.SrcWidth = Rect.right - Rect.left;
  T.SrcHeight = Rect.bottom - Rect.top;
  T.PotWidth = NextPowerOfTwo(T.SrcWidth);
  T.PotHeight = NextPowerOfTwo(T.SrcHeight);
}

void InitWindowTexture(HWND Wnd, TTexture& T) {
  NewTextureName(T);
  FreeTextureDIB(T);
  T.Wnd = Wnd;
  SizeTextureToWindow(Wnd, T);
  T.Captured.store(0, std::memory_order_release);
}

// --- Picture files -------------------------------------------------------------

bool LoadPictureFile(const std::string& Path, TOleImage& Image, TTexture& T) {
  Image.Clear();
  LONG Size = 0;
  IStream* Stream = OpenFileStream(Path, Size);
  if (Stream == nullptr) return false;
  IPicture* Picture = nullptr;
  const HRESULT Result =
      OleLoadPicture(Stream, Size, FALSE, IID_IPicture, reinterpret_cast<void**>(&Picture));
  Stream->Release();
  if (FAILED(Result) || Picture == nullptr) return false;
  Image.PictureObject = Picture;

  SHORT Type = PICTYPE_UNINITIALIZED;
  OLE_HANDLE Handle = 0;
  if (FAILED(Picture->get_Type(&Type)) || Type != PICTYPE_BITMAP || FAILED(Picture->get_Handle(&Handle)) ||
      Handle == 0) {
    Image.Clear();
    return false;
  }
  Image.Bitmap = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(Handle));
  if (GetObjectA(Image.Bitmap, sizeof(BITMAP), &Image.Header) != sizeof(BITMAP) ||
      !ReadBitmapRows(Image.Bitmap, Image.Header.bmWidth, Image.Header.bmHeight, Image.Rows)) {
    Image.Clear();
    return false;
  }
  T.SrcWidth = Image.Header.bmWidth;
  T.SrcHeight = Image.Header.bmHeight;
  T.Kind = 1;
  return true;
}

bool UploadOleImage(TOleImage& Image, TTexture& T, int32_t Limit) {
  DeleteTextureName(T);
  ClearUploadedPicture(T);
  if (!HasCurrentContext()) {
    T.SrcWidth = T.SrcHeight = T.PotWidth = T.PotHeight = 0;
    Image.Clear();
    return false;
  }
  int32_t Width = T.SrcWidth, Height = T.SrcHeight;
  if (Limit <= 0) {
    GLint Max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Max);
    Limit = Max;
  }
  // The sizes in T may be left from an earlier picture when this load failed:
  // the rows must hold what they say.
  const bool Fits = Image.Rows.size() >= PictureRowPitch(Width) * size_t(Height > 0 ? Height : 0) &&
                    HalvePictureToFit(Image.Rows, Width, Height, Limit);
  if (!Fits) {
    T.SrcWidth = T.SrcHeight = T.PotWidth = T.PotHeight = 0;
    Image.Clear();
    return false;
  }
  T.SrcWidth = Width;
  T.SrcHeight = Height;
  T.PotWidth = NextPowerOfTwo(Width);
  T.PotHeight = NextPowerOfTwo(Height);

  DrainGLErrors();
  NewTextureName(T);
  glBindTexture(GL_TEXTURE_2D, T.GLName);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_VALUE, GL_FALSE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // No alpha: a 32-bit file's fourth byte is often 0 and would hide the
  // picture behind the alpha test.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, T.PotWidth, T.PotHeight, 0, GL_BGR_EXT_VALUE, GL_UNSIGNED_BYTE, nullptr);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height, GL_BGR_EXT_VALUE, GL_UNSIGNED_BYTE, Image.Rows.data());
  const bool Uploaded = glGetError() == GL_NO_ERROR;
  Image.Clear();
  if (!Uploaded) {
    DeleteTextureName(T);
    return false;
  }
  T.Width = Width;
  T.Height = Height;
  T.TexWidth = T.PotWidth;
  T.TexHeight = T.PotHeight;
  T.TexKind = 1;  // uploaded without alpha, whatever the file held
  T.Box = TPictureBox{0, Width, 0, Height};
  T.Valid = 1;
  return true;
}

bool LoadPictureTexture(const std::string& Path, TTexture& T, int32_t Limit) {
  TOleImage Image;
  LoadPictureFile(Path, Image, T);
  return UploadOleImage(Image, T, Limit);
}

// --- Window capture ------------------------------------------------------------

void BlitWindowToDIB(HWND Wnd, TTexture& T) {
  T.Wnd = Wnd;
  T.WindowDC = GetWindowDC(Wnd);
  const bool Copied = T.WindowDC != nullptr &&
                      BitBlt(AsDC(T.MemDC), 0, 0, T.SrcWidth, T.SrcHeight, AsDC(T.WindowDC), 0, 0, SRCCOPY);
  ReleaseWindowDC(T);
  if (!Copied) throw ECaptureError(BitBltErrorMessage);
}

namespace {

// The region's rectangles in window coordinates; empty when it has none.
std::vector<TRegionRect> RegionRects(HRGN Region) {
  std::vector<TRegionRect> Rects;
  const DWORD Bytes = GetRegionData(Region, 0, nullptr);
  if (Bytes < sizeof(RGNDATAHEADER)) return Rects;
  std::vector<uint8_t> Data(Bytes);
  auto* Header = reinterpret_cast<RGNDATA*>(Data.data());
  if (GetRegionData(Region, Bytes, Header) != Bytes) return Rects;
  const DWORD Count = Header->rdh.nCount;
  const size_t Offset = Header->rdh.dwSize;
  if (Offset > Bytes || Count > (Bytes - Offset) / sizeof(RECT)) return Rects;
  Rects.resize(Count);
  std::memcpy(Rects.data(), Data.data() + Offset, Count * sizeof(RECT));
  return Rects;
}

// Steps 2 to 13 of a capture; any failure throws. False when it ends quietly
// without a picture.
bool CaptureSteps(CCaptureLeaf& Leaf, TTexture& T, CQueueFIFO& UploadQueue, HRGN& Region) {
  const HWND Wnd = static_cast<HWND>(Leaf.CaptureTarget());
  Region = CreateRectRgn(0, 0, 0, 0);
  const bool HasRegion = Region != nullptr && GetWindowRgn(Wnd, Region) != ERROR;

  RECT Rect{};
  GetWindowRect(Wnd, &Rect);
  Leaf.StoreWindowRect(TWindowRect{Rect.left, Rect.top, Rect.right, Rect.bottom});
  Leaf.CheckWindowUnchanged();

  T.Kind = HasRegion ? 2 : 1;
  SizeTextureToWindow(Wnd, T);
  T.Wnd = Wnd;
  T.DibWidth = T.PotWidth;
  T.DibHeight = T.PotHeight;
  T.WindowDC = GetWindowDC(Wnd);
  if (T.WindowDC == nullptr) return false;
  T.MemDC = CreateCompatibleDC(AsDC(T.WindowDC));
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = T.DibWidth;
  Info.bmiHeader.biHeight = T.DibHeight;  // bottom-up
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = T.Kind == 2 ? 32 : 24;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  HBITMAP Dib = nullptr;
  if (T.MemDC != nullptr && T.DibWidth > 0 && T.DibHeight > 0) {
    Dib = CreateDIBSection(AsDC(T.WindowDC), &Info, DIB_RGB_COLORS, &Bits, nullptr, 0);
  }
  ReleaseWindowDC(T);
  if (Dib == nullptr || Bits == nullptr) {
    // Quietly: no picture this time, and no fallback either.
    if (Dib != nullptr) DeleteObject(Dib);
    if (T.MemDC != nullptr) DeleteDC(AsDC(T.MemDC));
    T.MemDC = nullptr;
    T.Pixels = nullptr;
    return false;
  }
  T.Dib = Dib;
  T.Pixels = static_cast<uint8_t*>(Bits);
  T.OldBitmap = SelectObject(AsDC(T.MemDC), Dib);
  T.HasDib = 1;

  Leaf.CheckWindowUnchanged();
  if (Leaf.ScreenCopy()) {
    BlitWindowToDIB(Wnd, T);
    if (!Leaf.IsWindowUnobscured()) throw ECaptureError(TestBlitMessage);
  } else {
    PrintWindow(Wnd, AsDC(T.MemDC), 0);
  }
  // GDI may still batch the copy; the bits are read directly from here on.
  GdiFlush();
  Leaf.CheckWindowUnchanged();

  if (T.Kind == 2) {
    const std::vector<TRegionRect> Rects = RegionRects(Region);
    RegionToAlpha(T, Rects);
  }
  DeleteObject(Region);
  Region = nullptr;
  HalveImage(T);
  CheckBlackness(Leaf, T);

  T.BlackExceptions = 0;
  // Everything the upload reads is written before this store.
  T.Captured.store(1, std::memory_order_release);
  if (!QueuePushWindow(UploadQueue, Leaf.UploadBlock())) {
    // Nobody would ever upload it: keep the record free for the next try.
    FreeTextureDIB(T);
    T.Captured.store(0, std::memory_order_release);
    return false;
  }
  Leaf.ResetCaptureAttempts();
  return true;
}

}  // namespace

void CaptureWindow(CCaptureLeaf& Leaf, TTexture& T, CQueueFIFO& UploadQueue) {
  if (T.Captured.load(std::memory_order_acquire) != 0) return;
  HRGN Region = nullptr;
  try {
    if (!CaptureSteps(Leaf, T, UploadQueue, Region)) {
      FreeTextureDIB(T);
      T.Captured.store(0, std::memory_order_release);
    }
    if (Region != nullptr) DeleteObject(Region);
    return;
  } catch (...) {
  }
  try {
    Leaf.PauseAfterFailure(static_cast<uint32_t>(CaptureFailurePauseMs.load()));
    ReleaseWindowDC(T);
    FreeTextureDIB(T);
    if (Region != nullptr) DeleteObject(Region);
    Leaf.IconFallback();
  } catch (...) {
  }
}

void CaptureWindow(CCaptureLeaf& Leaf, TTexture& T) {
  if (Renderer == nullptr || Renderer->WindowUploadQueue == nullptr) return;
  CaptureWindow(Leaf, T, *Renderer->WindowUploadQueue);
}

// --- Uploads -------------------------------------------------------------------

void UploadWindowTexture(TTexture& T) {
  if (!HasCurrentContext()) {
    DeleteTextureName(T);
    T.Valid = 0;
    return;
  }
  DrainGLErrors();
  NewTextureName(T);
  glBindTexture(GL_TEXTURE_2D, T.GLName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Halved rows are unpadded; a DIB too narrow or low to be halved keeps its
  // 4-byte row pitch.
  const bool Halved = !T.HasDib || T.PotWidth != T.DibWidth;
  glPixelStorei(GL_UNPACK_ALIGNMENT, Halved ? 1 : 4);
  T.Width = T.SrcWidth;
  T.Height = T.SrcHeight;
  T.Box = T.ContentBox;
  T.TexWidth = T.PotWidth;
  T.TexHeight = T.PotHeight;
  T.TexKind = T.Kind;
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_VALUE, GL_TRUE);
  const bool Bgr = T.TexKind == 1;
  glTexImage2D(GL_TEXTURE_2D, 0, Bgr ? GL_RGB : GL_RGBA, T.PotWidth, T.PotHeight, 0,
               Bgr ? GL_BGR_EXT_VALUE : GL_BGRA_EXT_VALUE, GL_UNSIGNED_BYTE, T.Pixels);
  if (glGetError() != GL_NO_ERROR) {
    DeleteTextureName(T);
    T.Valid = 0;
    return;
  }
  T.Valid = 1;
}

void UploadAndFreeDIB(TTexture& T) {
  UploadWindowTexture(T);
  if (T.HasDib) {
    FreeTextureDIB(T);
  } else {
    FreePixelBuffer(T.Pixels);
    T.Pixels = nullptr;
  }
}

void UploadPendingWindow(TTexture& T) {
  if (T.Captured.load(std::memory_order_acquire) != 1) return;
  try {
    if (T.Pixels != nullptr) UploadAndFreeDIB(T);
  } catch (...) {
  }
  FreeTextureDIB(T);
  // Last: from here on the capture thread owns the record again.
  T.Captured.store(0, std::memory_order_release);
}

void UploadPendingIcon(TTexture& T) {
  if (T.Captured.load(std::memory_order_acquire) != 1) return;
  try {
    if (T.Pixels != nullptr) {
      const bool Context = HasCurrentContext();
      if (Context) {
        NewTextureName(T);
        glBindTexture(GL_TEXTURE_2D, T.GLName);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_VALUE, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, T.PotWidth, T.PotHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, T.Pixels);
      }
      if (T.HasDib) {
        FreeTextureDIB(T);
      } else {
        FreePixelBuffer(T.Pixels);
        T.Pixels = nullptr;
      }
      if (Context) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      }
    }
  } catch (...) {
  }
  FreeTextureDIB(T);
  T.Captured.store(0, std::memory_order_release);
}
