// Textures on the Windows side: picture files, window captures into DIB
// sections, and the uploads that turn pixel storage into GL textures.
// Captures run on the window leaves' capture threads; everything that calls
// GL runs on the GUI thread.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/UQueueFIFO.h"
#include "render/CaptureLeaf.h"
#include "render/Texture.h"

// A picture loaded from a file.
struct TOleImage {
  BITMAP Header{};
  // Owned by PictureObject: released with it, never deleted on its own.
  HBITMAP Bitmap = nullptr;
  IPicture* PictureObject = nullptr;
  // The bitmap's pixels as GetDIBits gave them, in the layout of
  // PictureFit.h, whatever the file's colour depth.
  std::vector<uint8_t> Rows;

  TOleImage() = default;
  TOleImage(const TOleImage&) = delete;
  TOleImage& operator=(const TOleImage&) = delete;
  TOleImage(TOleImage&& Other) noexcept;
  TOleImage& operator=(TOleImage&& Other) noexcept;
  ~TOleImage();

  // Releases the picture object (and with it the bitmap) and the rows.
  void Clear();
};

// Every capture failure waits this long before it cleans up and falls back to
// the icon.
extern std::atomic<int32_t> CaptureFailurePauseMs;

// Deletes the DIB, its GL texture, a plain pixel buffer still held, and the
// record; T := nullptr. GUI thread.
void FreeWindowTexture(TTexture*& T);
// A new GL name, no DIB, sized to Wnd's window rectangle, nothing captured.
// GUI thread.
void InitWindowTexture(HWND Wnd, TTexture& T);
// SrcWidth/SrcHeight := the window rectangle's size, PotWidth/PotHeight their
// powers of two.
void SizeTextureToWindow(HWND Wnd, TTexture& T);
// Puts the old bitmap back into MemDC and deletes MemDC and the DIB; Pixels
// := nullptr. Does nothing without a DIB.
void FreeTextureDIB(TTexture& T);

// Loads a picture file into Image (24-bit rows for every colour depth) and
// sets T.SrcWidth, SrcHeight and Kind (1). False, with Image empty and T
// untouched, when the file cannot be read or holds no bitmap picture.
bool LoadPictureFile(const std::string& Path, TOleImage& Image, TTexture& T);
// Uploads Image into a new GL texture of T, at the lower left of a
// power-of-two texture, without alpha, without mip levels. A picture whose
// texture would exceed Limit (GL_MAX_TEXTURE_SIZE when Limit is 0) on a side
// is halved until it fits. Image is cleared in any case. False, with T not
// Valid, no GL texture and sizes 0, when there is nothing to upload or GL
// refuses it. GUI thread.
bool UploadOleImage(TOleImage& Image, TTexture& T, int32_t Limit = 0);
// LoadPictureFile and UploadOleImage; a missing or broken file leaves an
// empty picture.
bool LoadPictureTexture(const std::string& Path, TTexture& T, int32_t Limit = 0);

// One capture of Leaf's window into T, then T's leaf goes on UploadQueue.
// Every failure is handled here (pause, clean-up, Leaf.IconFallback());
// nothing is thrown. Capture thread.
void CaptureWindow(CCaptureLeaf& Leaf, TTexture& T, CQueueFIFO& UploadQueue);
// The same onto the renderer's window upload queue.
void CaptureWindow(CCaptureLeaf& Leaf, TTexture& T);
// BitBlt of SrcWidth x SrcHeight from Wnd's window DC into MemDC; throws
// ECaptureError(BitBltErrorMessage) when it fails. The window DC is released
// either way.
void BlitWindowToDIB(HWND Wnd, TTexture& T);

// Uploads a capture's storage into a new GL texture with generated mip
// levels. GUI thread.
void UploadWindowTexture(TTexture& T);
// UploadWindowTexture, then the storage (DIB or plain buffer) is freed.
void UploadAndFreeDIB(TTexture& T);
// The paint step's upload of one queued window picture / desk-icon picture:
// uploads when a picture waits, frees its storage, clears Captured last.
void UploadPendingWindow(TTexture& T);
void UploadPendingIcon(TTexture& T);
