// Icons become 32-bit pictures for the scene: at once as a GL texture
// (IconToTexture, GUI thread), or as a pixel buffer queued for the next paint
// (IconToRGBABuffer for desk icons, IconToBGRABuffer for window leaves).
//
// A conversion that fails never shows anything on the converting thread: it
// may hold the scene lock while the GUI thread waits for it, and a box owned
// by the main window would then hang both. It keeps the record's previous
// picture and posts WM_ICONPICTUREFAILED to MainWindow, once per kind of
// failure and run; the window procedure shows the box
// (HandleIconPictureFailure).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/UQueueFIFO.h"
#include "render/Texture.h"
#include "render/win/RendererMessages.h"
#include "scene/LightB.h"

enum class TIconFailure : uint8_t { None = 0, NoIconInfo = 1, NoColourPlane = 2, NoDibMemory = 3 };

// "Icon has no GetIconInfo", "Icon has no colour plane", "CreateDIBSection
// Get no memory"; nullptr for None or an unknown value.
const char* IconFailureText(TIconFailure Failure);
inline constexpr char IconFailureCaption[] = "Error";

// The main window's handling of WM_ICONPICTUREFAILED: the failure's box, owned
// by Owner. GUI thread. False for a WPARAM that names no failure.
bool HandleIconPictureFailure(HWND Owner, WPARAM Failure);

// The largest icon picture side a buffer holds; larger icons are scaled down
// to fit first.
inline constexpr int32_t MaxIconSide = 128;
// Room of a queued icon buffer: 128 x 128 pixels of 4 bytes, and one spare.
inline constexpr size_t IconBufferBytes = 65537;

// Converts Icon and uploads it into T's GL texture now; all ten size fields
// become 256 and Valid 1. When Icon gives no information, the icon the shell
// associates with Path is tried. The caller keeps Icon. GUI thread, with a
// current GL context. The result says what failed, if anything.
TIconFailure IconToTexture(HICON Icon, const std::u16string& Path, TTexture& T);

// Converts Icon into an RGBA buffer in T and queues Block for the upload
// (Queue, or the renderer's IconUploadQueue). Returns at once while T's
// previous picture still waits for upload. A push the queue refuses leaves
// nothing behind: the buffer is freed and Captured cleared.
TIconFailure IconToRGBABuffer(CLightB* Block, HICON Icon, const std::u16string& Path, TTexture& T,
                              CQueueFIFO& Queue);
TIconFailure IconToRGBABuffer(CLightB* Block, HICON Icon, const std::u16string& Path, TTexture& T);

// The same in BGRA for a window leaf, queued on Queue or the renderer's
// WindowUploadQueue; no path fallback. The upload shows the icon at its own
// size (ContentBox).
TIconFailure IconToBGRABuffer(CLightB* Block, HICON Icon, TTexture& T, CQueueFIFO& Queue);
TIconFailure IconToBGRABuffer(CLightB* Block, HICON Icon, TTexture& T);

// Test hook: forget which failures were reported in this run.
void ResetIconFailureReports();
