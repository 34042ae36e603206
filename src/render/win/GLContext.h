// The OpenGL side of the renderer window: pixel format, context, standing GL
// state, the two font atlases, the set-up that opens every frame and the
// depth table built on the real context. GUI thread only.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "render/FrameState.h"
#include "render/win/GLSurface.h"
#include "render/Texture.h"
#include "render/win/UOglExt.h"
#include "render/WallpaperQuad.h"
#include "scene/DBGLMatrix.h"

// Double-buffered RGBA, 16 colour bits, 16 depth bits, on DC.
void SetPixelFormatForGL(HDC DC);

// DC, pixel format and context of Surface.Window, made with the process held
// on the second processor; then the GUI thread stays pinned there. Sets the
// standing state, builds both atlases and the depth table. Surface.Width and
// Height must hold the window size. When no context can be made current,
// Surface.GLContext stays nullptr and nothing else is done.
void InitGL(TGLSurface& Surface, CFrameState& Frame);

// Renders the 256 glyphs of one font into FontTextures[FontIndex] and fills
// GlyphMetrics[FontIndex]; Height as LOGFONT's lfHeight. Needs a current GL
// context; an index out of 0..FontCount-1 does nothing.
void BuildFontAtlas(int FontIndex, const char* FaceName, int Height, double Scale);

// Replaces Font by a font of the same LOGFONT with lfQuality := Quality,
// selecting it into DC in place of the old one when that was selected there.
// Nothing happens when Font's LOGFONT cannot be read or the font not made.
void CreateAtlasFont(HDC DC, HFONT& Font, BYTE Quality);

// Opens a frame drawn into the viewport (X, Y, W, H): the wallpaper (or the
// desktop colour) over the whole window, viewport and projection (read back
// into Frame.Viewport and Frame.Projection), material and lights. A viewport
// without area keeps the projection it had.
void BeginFrame(const TGLSurface& Surface, CFrameState& Frame, int X, int Y, int W, int H);

// Draws WallpaperTexture over the viewport (X, Y, W, H); nothing when no
// picture is loaded or the areas are empty. Leaves an orthographic projection
// and an identity model-view behind.
void DrawWallpaperQuad(const TGLSurface& Surface, int X, int Y, int W, int H);

void BindTexture2D(GLuint Name);

// gluProject and gluUnProject of the system's GLU.
class CGLUProjector final : public CProjector {
 public:
  bool Project(const TVec3& Object, const TMatrix& ModelView, const TMatrix& Projection,
               const TViewport& Viewport, TVec3& Window) const override;
  bool UnProject(const TVec3& Window, const TMatrix& ModelView, const TMatrix& Projection,
                 const TViewport& Viewport, TVec3& Object) const override;
};

// BeginFrame over the whole window, then the depth search on what GL read
// back, with the view rectangle (0, 0, Width, Height). False, with every
// table kept, when the window has no area.
bool BuildDepthTableGL(const TGLSurface& Surface, CFrameState& Frame);

// The wallpaper picture and its switch; the wallpaper watcher fills them.
extern TTexture WallpaperTexture;
// 1 while the watcher has accepted a non-empty wallpaper path.
extern std::atomic<int32_t> WallpaperShown;
