// The text master: the one label painter of the scene. It measures a block's
// name, sizes and animates the block's label box from it and draws the name
// in the box as 3D text. Also the clipboard text a name being edited pastes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scene/BasicB.h"

class CSTextMasterB : public CBasicB {
 public:
  // The class node "TextMasterB", level 0, with no owner.
  CSTextMasterB();
  ~CSTextMasterB() override;
};

class CSTextMasterB1 : public CBasicB {
 public:
  CSTextMasterB1(CLightB* Owner, const TBlockIdentifier& Name);
  ~CSTextMasterB1() override;

  // Lays out and draws Block's label box; Matrix places the box. GrowTo,
  // Depth, Colour and D are not used.
  void ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& GrowTo, int32_t Depth,
                    const TColor3f& Colour, double D, const TMatrix& Matrix) override;
  // The label box's visit stamp: a box that missed the previous frame snaps
  // its size to zero now and its placement to the zero joint at the next visit.
  void FrameSync(CBasicB* Block) override;
};

// The instance, nullptr until CreateTextMaster has run and after it is freed.
extern CSTextMasterB1* TextMasterB1;
// The same variable under the name the start-up code uses.
inline CSTextMasterB1*& TextMasterInstance = TextMasterB1;

// Makes the class node and the instance "TextMasterB1", and makes the
// instance the label painter of every block made from now on. Returns the
// class node; both live until the process ends.
CSTextMasterB* CreateTextMaster();

// How much the label's text is stretched on one axis so that the label box
// fills the room it is docked into: Extent / PrevLabelSize when the block's
// own previous size BlockSize exceeds the room, else 1. A label box that had
// no size gives 1.
double LabelScaleFactor(double Extent, double BlockSize, double PrevLabelSize);

// The platform's side of reading text from the clipboard.
class CClipboardSource {
 public:
  virtual ~CClipboardSource() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // The whole data block of the plain-text format, through its lock; false
  // when there is none or it cannot be locked.
  virtual bool Lock(const char*& Data, size_t& Size) = 0;
  virtual void Unlock() = 0;
};

// Text := the clipboard's plain text up to its first NUL; true when there was
// text. False and Text unchanged when the clipboard cannot be opened; false
// and Text cut at its first NUL when it holds no text that can be read. The
// clipboard is closed again on every path, exceptions included.
bool ReadClipboardTextFrom(CClipboardSource& Source, std::string& Text);

// The same on the Windows clipboard (CF_TEXT), opened for Wnd.
bool ReadClipboardText(TWindowHandle Wnd, std::string& Text);
