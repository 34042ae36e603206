// Texture-font text: runs of glyph quads, their background box and caret,
// word wrap for captions, hard wrap for edited captions and screen texts, and
// the three per-frame queues that collect texts during the scene walk and draw
// them in a screen projection afterwards.
//
// A run starts at model x = 0 and advances toward negative x, its top edge at
// y = 0 and the glyphs hanging down from it; the matrices that draw text are
// built on CameraMatrix, which mirrors x, so on the screen it reads left to
// right. Texts are single-byte strings whose byte values are glyph indices.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/Colours.h"
#include "scene/Vectors.h"

class CBasicB;

// The horizontal ellipsis of the ANSI code page; its height is the caret's.
inline constexpr unsigned char EllipsisGlyph = 133;

// A caption of LabelQueue or EditLabelQueue. TextRef is read when the queue is
// drawn, so the block and its text must live until the flush of the frame.
struct TLabelEntry {
  int32_t X = 0;  // window pixels, y from the bottom
  int32_t Y = 0;
  CBasicB* Block = nullptr;  // LineChars, MaxLines and Caret rule its lines
  const std::string* TextRef = nullptr;
  double Alpha = 0;  // background box opacity; none at 0 or below
};

// A screen text of TextQueue; (X, Y) is the first line's top-left corner.
struct TTextEntry {
  int32_t X = 0;
  int32_t Y = 0;
  CBasicB* Block = nullptr;  // ScreenTextBlock; nullptr reads as the defaults
  const std::string* TextRef = nullptr;
  double Alpha = 0;
  TColor3f Colour{};
  double TextScale = 1;  // 1.0 shows the atlas pixel size
};

// A queue whose storage only grows, Step entries at a time; emptying it keeps
// the storage, so a frame of the usual size allocates nothing.
template <typename TEntry, int32_t Step>
class TTextQueue {
 public:
  // Grows when full, then adds Entry unless it has no text.
  void Add(const TEntry& Entry) {
    if (Count >= Capacity()) Entries.resize(Entries.size() + Step);
    if (Entry.TextRef == nullptr) return;
    Entries[static_cast<size_t>(Count)] = Entry;
    ++Count;
  }
  int32_t Capacity() const { return static_cast<int32_t>(Entries.size()); }
  const TEntry* begin() const { return Entries.data(); }
  const TEntry* end() const { return Entries.data() + Count; }
  void Clear() { Count = 0; }
  // Gives the storage back (program end).
  void Release() {
    Count = 0;
    std::vector<TEntry>().swap(Entries);
  }

  int32_t Count = 0;

 private:
  std::vector<TEntry> Entries;
};

using TLabelQueue = TTextQueue<TLabelEntry, 5000>;
using TEditLabelQueue = TTextQueue<TLabelEntry, 50>;
using TScreenTextQueue = TTextQueue<TTextEntry, 5000>;

extern TLabelQueue LabelQueue;
extern TEditLabelQueue EditLabelQueue;
extern TScreenTextQueue TextQueue;

inline constexpr int32_t StringPoolSize = 101;
// Keeps the screen texts alive until they are drawn; a slot keeps its string
// (and its storage) until it is written again.
extern std::array<std::string, StringPoolSize> StringPool;
extern int32_t StringPoolIndex;

// Type-to-search: switched by the renderer's input, read by the icon slots.
extern bool SearchMode;
extern std::string SearchText;

// The block whose LineChars and Caret rule the screen texts: the renderer,
// which sets it. nullptr reads as one line and no caret.
extern CBasicB* ScreenTextBlock;

// Everything below draws through DrawKit and draws nothing without one; a
// font index other than 0 and 1 draws nothing either.

// The background box of the run: its width and its tallest glyph (the
// ellipsis included when set), in the theme's icon-text highlight at Alpha.
void DrawRunBackground(std::string_view Chars, bool Ellipsis, const TMatrix& Matrix, int32_t Font, double Alpha);
// The glyph quads of Chars, then the ellipsis glyph when set; the box first
// when Alpha > 0. The caller binds the font's texture.
void DrawRun(std::string_view Chars, const TMatrix& Matrix, int32_t Font, bool Ellipsis, double Alpha);
// Moves Matrix's x translation by the run's half width, truncated toward zero
// so the run sits on a whole unit, then draws as DrawRun. Matrix keeps the move.
void DrawRunCentred(std::string_view Chars, TMatrix& Matrix, int32_t Font, bool Ellipsis, double Alpha);
// Minus the summed advances: the model x at which the run ends.
double RunWidth(std::string_view Chars, int32_t Font);
// A bar 2 units wide ending at model x X, as tall as the ellipsis glyph; it
// shows for half a second and hides for half a second by the frame time.
void DrawCaret(int32_t Font, const TMatrix& Matrix, double X);
// Text word-wrapped by Block's LineChars and MaxLines, left-aligned on Matrix.
void DrawWrappedText(const CBasicB* Block, std::string_view Text, int32_t Font, const TMatrix& Matrix,
                     double Alpha);

// The window position of Matrix's origin under the frame's projection becomes
// the caption's anchor.
void QueueLabel(CBasicB* Block, const std::string* TextRef, const TMatrix& Matrix, double Alpha);
void QueueEditLabel(CBasicB* Block, const std::string* TextRef, const TMatrix& Matrix, double Alpha);
// A nil TextRef adds nothing (the queue may still grow).
void QueueLabelAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha);
void QueueEditLabelAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha);
void QueueTextAt(CBasicB* Block, int32_t X, int32_t Y, const std::string* TextRef, double Alpha,
                 const TColor3f& Colour, double TextScale);
// Keeps Text in the string pool and queues it at (X, Height + Y): with the
// window height as Height, Y counts down from the top edge. Once the pool is
// full for this frame further texts are dropped.
void QueueScreenText(int32_t X, int32_t Y, int32_t Height, double TextScale, float R, float G, float B,
                     double Alpha, std::string_view Text);

// Draw one queue each and empty it; the frame calls them in this order, then
// ResetStringPool.
void FlushLabelQueue();
void FlushEditLabelQueue();
void FlushTextQueue();
void ResetStringPool();

// Program end: the queues' storage, the pool's strings and SearchText.
void ReleaseTextQueues();
