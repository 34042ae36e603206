/*
 * Sets up OpenGL for a window and opens each frame. InitGL creates the context and makes it
 * current, then builds two font atlases and the depth table, which all need that context.
 * BeginFrame draws the background, sets the viewport and projection and reads both back into the
 * frame state, from which the depth table is built. The wallpaper drawing changes matrices and
 * texture settings behind the draw kit, so the public functions that use it call
 * ForgetDrawKitState afterwards.
 */
#include "render/win/GLContext.h"

#include <cstring>
#include <vector>

#include "app/Settings.h"
#include "render/Colours.h"
#include "render/GlyphMetrics.h"
#include "render/win/GLDrawKit.h"

TTexture WallpaperTexture;
// BeginFrame draws the wallpaper only while this is 1; otherwise it clears to the system's desktop
// colour.
std::atomic<int32_t> WallpaperShown{0};

namespace {

constexpr int CellSize = 64;
constexpr int Columns = 16;
constexpr int AtlasWidth = CellSize * Columns;
// The width is 16 cells of 64 pixels, 1024. BuildFontAtlas puts glyph C in column C / 16 and row C
// % 16, so the atlas has to stay square for every glyph to have its cell.
constexpr int AtlasHeight = GlyphCount / Columns * CellSize;
// A bit mask, not a number of a processor: bit 1 is the second one.
constexpr DWORD_PTR GLProcessorMask = 2;

// The affinity calls fail on a one-processor machine (mask 2 names no
// processor there) and then change nothing.
void PinProcessWhileCreating(HWND Window, HDC DC, HGLRC& Context) {
  DWORD ProcessId = 0;
  GetWindowThreadProcessId(Window, &ProcessId);
  HANDLE Process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ProcessId);
  DWORD_PTR ProcessMask = 0, SystemMask = 0;
  // The old mask is remembered before it is replaced, and is put back below only if it could be
  // read.
  const bool HaveMask = Process && GetProcessAffinityMask(Process, &ProcessMask, &SystemMask);
  if (Process) SetProcessAffinityMask(Process, GLProcessorMask);

  // The pixel format has to be set before wglCreateContext, which makes a context for the format
  // the DC has.
  SetPixelFormatForGL(DC);
  Context = wglCreateContext(DC);

  if (Process) {
    if (HaveMask) SetProcessAffinityMask(Process, ProcessMask);
    CloseHandle(Process);
  }
  // The process gets its old mask back, but the calling thread stays on the second processor.
  SetThreadAffinityMask(GetCurrentThread(), GLProcessorMask);
}

void SetStandingState() {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GL_COMBINE_VALUE));
  glEnable(GL_ALPHA_TEST);
  // Fully transparent pixels are dropped before they reach the depth buffer, so the empty part of
  // a glyph hides nothing behind it.
  glAlphaFunc(GL_GREATER, 0);
  glColor4f(Theme.IconTextColour.R, Theme.IconTextColour.G, Theme.IconTextColour.B, 1.0f);
  glEnable(GL_BLEND);
  // The source colour is added unscaled, so it must already be multiplied by its alpha. The atlas
  // texels meet this with four equal bytes.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
}

// A memory DC with a top-down 32-bit DIB section selected, freed as a whole.
class CAtlasCanvas {
 public:
  // Each step may fail and leave its handle null. Ready tells whether the canvas can be used, and
  // the destructor frees whatever was made.
  CAtlasCanvas() {
    DC = CreateCompatibleDC(nullptr);
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Info.bmiHeader.biWidth = AtlasWidth;
    Info.bmiHeader.biHeight = -AtlasHeight;  // row 0 is the top row
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    void* RawBits = nullptr;
    Bitmap = CreateDIBSection(DC, &Info, DIB_RGB_COLORS, &RawBits, nullptr, 0);
    Bits = static_cast<const uint32_t*>(RawBits);
    if (DC && Bitmap) OldBitmap = SelectObject(DC, Bitmap);
  }
  ~CAtlasCanvas() {
    if (DC) {
      // The DC's first objects go back in before ours are deleted, since a GDI object must not be
      // deleted while selected.
      if (OldBitmap) SelectObject(DC, OldBitmap);
      if (OldFont) SelectObject(DC, OldFont);
    }
    if (Font) DeleteObject(Font);
    if (Bitmap) DeleteObject(Bitmap);
    if (DC) DeleteDC(DC);
  }
  CAtlasCanvas(const CAtlasCanvas&) = delete;
  CAtlasCanvas& operator=(const CAtlasCanvas&) = delete;

  bool Ready() const { return DC && Bitmap && Bits && OldBitmap; }

  void SelectFont(HFONT NewFont) {
    // The canvas takes ownership. A null font leaves the DC with the font it had.
    Font = NewFont;
    if (Font) OldFont = SelectObject(DC, Font);
  }

  HDC DC = nullptr;
  HBITMAP Bitmap = nullptr;
  const uint32_t* Bits = nullptr;
  HGDIOBJ OldBitmap = nullptr;
  HFONT Font = nullptr;  // owned; CreateAtlasFont may replace it
  HGDIOBJ OldFont = nullptr;
};

void UploadAtlas(GLuint Name, const std::vector<uint8_t>& Rgba) {
  glBindTexture(GL_TEXTURE_2D, Name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The rows in Rgba follow each other without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // This must come before glTexImage2D, because loading level 0 is what triggers the mipmap
  // generation.
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_VALUE, GL_TRUE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, AtlasWidth, AtlasHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
}

void SetMaterialAndLights() {
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, Theme.Specular.data());
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, Theme.Shininess);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Theme.Emission.data());
  glLightfv(GL_LIGHT0, GL_SPECULAR, Theme.Specular.data());
  glLightfv(GL_LIGHT1, GL_SPECULAR, Theme.Specular.data());
  glLightfv(GL_LIGHT0, GL_AMBIENT, Theme.Light0Colour.data());
  glLightfv(GL_LIGHT0, GL_DIFFUSE, Theme.Light0Colour.data());
  // GL transforms a light position by the modelview matrix current at this call, so a matrix
  // loaded later does not move the light.
  glLightfv(GL_LIGHT0, GL_POSITION, Theme.Light0Position.data());
  glLightfv(GL_LIGHT1, GL_AMBIENT, Theme.Light1Colour.data());
  glLightfv(GL_LIGHT1, GL_DIFFUSE, Theme.Light1Colour.data());
  glLightfv(GL_LIGHT1, GL_POSITION, Theme.Light1Position.data());
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
}

// The wallpaper quad with its texture coordinates already worked out.
void DrawWallpaper(const TWallpaperCoords& Q, int X, int Y, int W, int H) {
  glViewport(X, Y, W, H);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, so the vertices below are pixel positions within the viewport.
  glOrtho(0, W, 0, H, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  // At z 0 this projection gives the quad depth 0, the nearest value. Written to the depth buffer,
  // it would hide the whole scene drawn after it.
  glDepthMask(GL_FALSE);
  glBindTexture(GL_TEXTURE_2D, WallpaperTexture.GLName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);

  glBegin(GL_QUADS);
  glTexCoord2d(Q.SLeft, Q.TBottom);
  glVertex2i(0, 0);
  glTexCoord2d(Q.SRight, Q.TBottom);
  glVertex2i(W, 0);
  glTexCoord2d(Q.SRight, Q.TTop);
  glVertex2i(W, H);
  glTexCoord2d(Q.SLeft, Q.TTop);
  glVertex2i(0, H);
  glEnd();

  // Both settings return to the standing state, which the later drawing relies on.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(GL_COMBINE_VALUE));
  glDepthMask(GL_TRUE);
}

}  // namespace

void SetPixelFormatForGL(HDC DC) {
  PIXELFORMATDESCRIPTOR Descriptor{};
  Descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  Descriptor.nVersion = 1;
  Descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  Descriptor.iPixelType = PFD_TYPE_RGBA;
  Descriptor.cColorBits = 16;
  Descriptor.cDepthBits = 16;
  Descriptor.iLayerType = PFD_MAIN_PLANE;
  const int Format = ChoosePixelFormat(DC, &Descriptor);
  // A failure is not reported here; it shows when wglCreateContext then yields no context and
  // InitGL stops.
  if (Format) SetPixelFormat(DC, Format, &Descriptor);
}

void InitGL(TGLSurface& Surface, CFrameState& Frame) {
  Surface.DC = GetDC(Surface.Window);
  HGLRC Context = nullptr;
  PinProcessWhileCreating(Surface.Window, Surface.DC, Context);
  // The renderer reads a non-null context as GL being ready: one that cannot
  // be made current must not be left there.
  if (!Context) return;
  if (!wglMakeCurrent(Surface.DC, Context)) {
    wglDeleteContext(Context);
    return;
  }
  Surface.GLContext = Context;

  SetStandingState();
  // A negative height asks for a character height of 51 pixels, which leaves room in a 64-pixel
  // cell. The scale turns pixels into scene units: an advance of 40 pixels becomes 0.3875. The
  // icon font below has scale 1 and stays in pixels.
  BuildFontAtlas(0, "Times New Roman", -51, 0.0096875);

  LOGFONTA IconFont{};
  SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(IconFont), &IconFont, 0);
  // The extra zero byte ends the name even if the system's field is filled to its last character.
  char Face[LF_FACESIZE + 1]{};
  std::memcpy(Face, IconFont.lfFaceName, LF_FACESIZE);
  BuildFontAtlas(1, Face, IconFont.lfHeight, 1.0);

  // Needs the current context, as it runs BeginFrame to get a viewport and projection.
  BuildDepthTableGL(Surface, Frame);
  ForgetDrawKitState();
}

// Replaces Font by a copy that differs only in quality. If the old font cannot be read or the new
// one not made, Font and its ownership stay as they were.
void CreateAtlasFont(HDC DC, HFONT& Font, BYTE Quality) {
  LOGFONTA Log{};
  if (!Font || GetObjectA(Font, sizeof(Log), &Log) != sizeof(Log)) return;
  Log.lfQuality = Quality;
  HFONT NewFont = CreateFontIndirectA(&Log);
  if (!NewFont) return;
  // A font still selected into a DC must not be deleted.
  if (DC && GetCurrentObject(DC, OBJ_FONT) == Font) SelectObject(DC, NewFont);
  DeleteObject(Font);
  Font = NewFont;
}

void BuildFontAtlas(int FontIndex, const char* FaceName, int Height, double Scale) {
  if (FontIndex < 0 || FontIndex >= FontCount) return;
  const size_t F = static_cast<size_t>(FontIndex);
  GLuint Name = 0;
  glGenTextures(1, &Name);
  // The name is stored before the canvas is tried: if the canvas fails, the font has a name
  // without an image and its metrics are unchanged.
  FontTextures[F] = Name;

  CAtlasCanvas Canvas;
  if (!Canvas.Ready()) return;
  // A new DIB section is zeroed; fill it all the same, so the atlas starts
  // black whatever the driver hands out.
  PatBlt(Canvas.DC, 0, 0, AtlasWidth, AtlasHeight, BLACKNESS);

  LOGFONTA Log{};
  Log.lfHeight = Height;
  Log.lfWeight = FW_NORMAL;
  Log.lfCharSet = DEFAULT_CHARSET;
  if (FaceName) std::strncpy(Log.lfFaceName, FaceName, LF_FACESIZE - 1);
  Canvas.SelectFont(CreateFontIndirectA(&Log));
  // Without antialiasing a pixel is either text or background. The conversion below turns every
  // non-black pixel full white, so grey edges would thicken the glyphs.
  CreateAtlasFont(Canvas.DC, Canvas.Font, NONANTIALIASED_QUALITY);
  SetTextColor(Canvas.DC, RGB(255, 255, 255));
  SetBkMode(Canvas.DC, TRANSPARENT);
  SetTextAlign(Canvas.DC, TA_LEFT | TA_TOP | TA_NOUPDATECP);

  TFontGlyphs& Glyphs = GlyphMetrics[F];
  for (int C = 0; C < GlyphCount; ++C) {
    const char Ch = static_cast<char>(C);
    // The cells are filled column by column: glyph 65 lies in column 4, row 1, at X 256 and Y 64.
    const int X = CellSize * (C / Columns);
    const int Y = CellSize * (C % Columns);
    SIZE Extent{};
    GetTextExtentPoint32A(Canvas.DC, &Ch, 1, &Extent);
    TGlyphMetric& G = Glyphs[static_cast<size_t>(C)];
    // The box covers the glyph's measured extent, not the whole cell. V grows downwards, because
    // the top row is uploaded first: V0 is the upper edge.
    G.U0 = static_cast<double>(X) / AtlasWidth;
    G.V0 = static_cast<double>(Y) / AtlasHeight;
    G.U1 = static_cast<double>(X + Extent.cx) / AtlasWidth;
    G.V1 = static_cast<double>(Y + Extent.cy) / AtlasHeight;
    G.Advance = Extent.cx * Scale;
    G.Height = Extent.cy * Scale;
    TextOutA(Canvas.DC, X, Y, &Ch, 1);
  }
  // GDI may still hold batched text calls; they must be finished before the bits are read
  // directly.
  GdiFlush();

  std::vector<uint8_t> Rgba(static_cast<size_t>(AtlasWidth) * AtlasHeight * 4);
  for (size_t I = 0; I < static_cast<size_t>(AtlasWidth) * AtlasHeight; ++I) {
    // The top byte of a 32-bit BI_RGB pixel is unused; GDI may leave anything there.
    const uint8_t V = (Canvas.Bits[I] & 0x00FFFFFFu) ? 255 : 0;
    // Colour and alpha get the same value, giving opaque white or nothing, as the blend function
    // expects.
    std::memset(&Rgba[I * 4], V, 4);
  }
  UploadAtlas(Name, Rgba);
  ForgetDrawKitState();
}

void BeginFrame(const TGLSurface& Surface, CFrameState& Frame, int X, int Y, int W, int H) {
  TWallpaperCoords Coords;
  if (WallpaperShown.load(std::memory_order_relaxed) == 1 &&
      WallpaperQuadCoords(WallpaperTexture, Surface.DesktopArea, Surface.WorkArea, Coords) &&
      Surface.Width > 0 && Surface.Height > 0) {
    // The wallpaper covers the whole surface, so only the depth needs clearing.
    glClear(GL_DEPTH_BUFFER_BIT);
    // The background takes the surface's full size, whatever rectangle the caller asked for; that
    // rectangle is set as the viewport afterwards.
    DrawWallpaper(Coords, 0, 0, Surface.Width, Surface.Height);
  } else {
    TColor3f Desktop;
    ColorRefToColor3f(GetSysColor(COLOR_BACKGROUND), Desktop);
    glClearColor(Desktop.R, Desktop.G, Desktop.B, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  glViewport(X, Y, W, H);
  // Read back from GL so that projecting points later uses the values GL really holds.
  glGetIntegerv(GL_VIEWPORT, Frame.Viewport.data());

  glMatrixMode(GL_PROJECTION);
  // W / H of an empty viewport is infinite or NaN: keep the last projection.
  if (W > 0 && H > 0) {
    glLoadIdentity();
    // The half-height at the near plane is fixed at 0.3 and the width follows the viewport, so
    // shapes are not stretched: 1600 x 800 gives 0.6.
    const double Half = 0.3 * W / H;
    glFrustum(-Half, Half, -0.3, 0.3, 1, 2000);
  }
  // Read back also when the projection was kept, so the frame state matches GL either way.
  glGetDoublev(GL_PROJECTION_MATRIX, Frame.Projection.data());
  glMatrixMode(GL_MODELVIEW);

  glShadeModel(GL_SMOOTH);
  SetMaterialAndLights();
  ForgetDrawKitState();
}

void DrawWallpaperQuad(const TGLSurface& Surface, int X, int Y, int W, int H) {
  TWallpaperCoords Q;
  // The part of the wallpaper behind the work area is scaled into the given rectangle. Viewport,
  // projection and modelview are left set for the quad, so a caller that draws on must set its
  // own.
  if (W <= 0 || H <= 0 || !WallpaperQuadCoords(WallpaperTexture, Surface.DesktopArea, Surface.WorkArea, Q)) return;
  DrawWallpaper(Q, X, Y, W, H);
  ForgetDrawKitState();
}

void BindTexture2D(GLuint Name) {
  glBindTexture(GL_TEXTURE_2D, Name);
  // The draw kit did not make this binding, so what it remembers may no longer hold.
  ForgetDrawKitState();
}

bool CGLUProjector::Project(const TVec3& Object, const TMatrix& ModelView, const TMatrix& Projection,
                            const TViewport& Viewport, TVec3& Window) const {
  const GLint View[4] = {Viewport[0], Viewport[1], Viewport[2], Viewport[3]};
  GLdouble X = 0, Y = 0, Z = 0;
  // On failure Window is left unchanged.
  if (gluProject(Object[0], Object[1], Object[2], ModelView.data(), Projection.data(), View, &X, &Y, &Z) != GL_TRUE)
    return false;
  Window = {X, Y, Z};
  return true;
}

bool CGLUProjector::UnProject(const TVec3& Window, const TMatrix& ModelView, const TMatrix& Projection,
                              const TViewport& Viewport, TVec3& Object) const {
  const GLint View[4] = {Viewport[0], Viewport[1], Viewport[2], Viewport[3]};
  GLdouble X = 0, Y = 0, Z = 0;
  // Fails when the combined matrix cannot be inverted; Object is then left unchanged.
  if (gluUnProject(Window[0], Window[1], Window[2], ModelView.data(), Projection.data(), View, &X, &Y, &Z) != GL_TRUE)
    return false;
  Object = {X, Y, Z};
  return true;
}

bool BuildDepthTableGL(const TGLSurface& Surface, CFrameState& Frame) {
  // Must run first: it fills the viewport and projection copied below. It also draws a background,
  // which is not swapped to the screen here.
  BeginFrame(Surface, Frame, 0, 0, Surface.Width, Surface.Height);
  TDepthFrame Depth;
  Depth.Viewport = Frame.Viewport;
  Depth.Projection = Frame.Projection;
  Depth.ViewRect = {0, 0, Surface.Width, Surface.Height};
  const CGLUProjector Projector;
  return BuildDepthTable(Depth, Projector);
}
