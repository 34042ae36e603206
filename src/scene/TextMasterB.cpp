/*
 * Draws a block's name as scaled 3D text in an animated label box, and copies plain text out of a
 * clipboard source. ProcessBlock calls FrameSync first, scales the text from the layout the
 * previous visit stored, and stores the new layout last, for the next visit to scale from.
 * CreateTextMaster publishes the instance through two globals, which the instance's destructor
 * clears if they still point to it.
 */
#include "scene/TextMasterB.h"

#include <cmath>

#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "render/GlyphMetrics.h"
#include "render/RAText.h"
#include "scene/DBGLMatrix.h"

CSTextMasterB1* TextMasterB1 = nullptr;

CSTextMasterB::CSTextMasterB() : CBasicB(nullptr, "TextMasterB") { Level = 0; }

CSTextMasterB::~CSTextMasterB() = default;

CSTextMasterB1::CSTextMasterB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) { Level = 1; }

CSTextMasterB1::~CSTextMasterB1() {
  if (TextMasterB1 == this) TextMasterB1 = nullptr;
  if (DefaultLabelPainter == this) DefaultLabelPainter = nullptr;
}

CSTextMasterB* CreateTextMaster() {
  auto* Node = new CSTextMasterB();
  TextMasterB1 = new CSTextMasterB1(Node, "TextMasterB1");
  DefaultLabelPainter = TextMasterB1;
  return Node;
}

double LabelScaleFactor(double Extent, double BlockSize, double PrevLabelSize) {
  // The negated test also gives 1 for a NaN block size. Extent 50, BlockSize 100 and PrevLabelSize
  // 200 give 50 / 200 = 0.25.
  if (!(BlockSize > 0 && BlockSize > Extent)) return 1;
  // An empty name with zero margins leaves a label box of size 0 (or one
  // small enough that the quotient overflows).
  if (PrevLabelSize == 0) return 1;
  const double F = Extent / PrevLabelSize;
  return std::isfinite(F) ? F : 1;
}

void CSTextMasterB1::FrameSync(CBasicB* Block) {
  if (RendererFrame == nullptr) return;
  const CFrameState& F = *RendererFrame;
  // With PrevFrameNumber 7, a stamp of 5 means a gap. From, Current and Target are all
  // overwritten, so nothing of the old animation carries on.
  if (Block->LabelFrame != F.PrevFrameNumber) {
    TVec3 Out;
    Block->LabelSize.SetTarget({0, 0, 0}, Out);
    Block->LabelSize.From = Block->LabelSize.Current = Block->LabelSize.Target = TVec3{};
    Block->LabelResetPending = 1;
  } else if (Block->LabelResetPending != 0) {
    TJoint Out;
    Block->BoxJoint.SetTarget(ZeroJoint, Out);
    Block->BoxJoint.From = Block->BoxJoint.Current = Block->BoxJoint.Target = ZeroJoint;
    Block->LabelResetPending = 0;
  }
  Block->LabelFrame = F.FrameNumber;
}

void CSTextMasterB1::ProcessBlock(CBasicB* Block, const TVec3& Extent, const TVec3& /*GrowTo*/,
                                  int32_t /*Depth*/, const TColor3f& /*Colour*/, double /*D*/,
                                  const TMatrix& Matrix) {
  // Read before FrameSync, which clears the flag on the second visit after a gap. The flag goes 0
  // to 1, then 1 to 0, then stays 0, so text can appear from the third visit.
  const uint8_t WasPending = Block->LabelResetPending;
  FrameSync(Block);
  const TVec3 M = Block->Margins;

  TVec3 F;
  for (size_t A = 0; A < 3; ++A) F[A] = LabelScaleFactor(Extent[A], Block->Layout.Size[A], Block->LabelLayout.Size[A]);
  Block->Fade.Update();
  for (double& V : F) V *= Block->Fade.Current;
  Block->LabelSize.Update();
  // The text follows the box's animated size: Current 5 of Target 10 halves the factor. A zero
  // target is skipped because it would be the divisor.
  for (size_t A = 0; A < 3; ++A)
    if (Block->LabelSize.Target[A] != 0) F[A] *= Block->LabelSize.Current[A] / Block->LabelSize.Target[A];

  TMatrix T;
  MatrixScaleCopy(T, Matrix, F[0], F[1], F[2]);

  TVec3 Size;
  Block->MeasureText(Block->GetDisplayName(), 0, Size);
  TBoxLayout L;
  // The margin counts on both sides: text 10 wide with margin 2 needs 14.
  for (size_t A = 0; A < 3; ++A) L.Need[A] = Size[A] + 2 * M[A];
  L.ChildExtent = Unbounded;

  // After a missed frame the size and the place restart from zero over two
  // visits; the text waits until both have.
  if (WasPending == 0 && Block->LabelResetPending == 0 && Block->OnScreen != 0) {
    MatrixTranslateCopy(T, T, -M[0], -M[1], -M[2]);
    if (DrawKit != nullptr) DrawKit->BindTexture(FontTextures[0]);
    DrawWrappedText(Block, Block->Name, 0, T, 0);
  }

  ::GrowToFit(Block, Extent, TVec3{}, M, L);
  TVec3 Shown;
  Block->LabelSize.SetTarget(L.Shown, Shown);
  L.Shown = Shown;
  Block->LabelLayout = L;
}

namespace {

class CClipboardOpen {
 public:
  explicit CClipboardOpen(CClipboardSource& Source) : Source(Source) {}
  ~CClipboardOpen() { Source.Close(); }
  CClipboardOpen(const CClipboardOpen&) = delete;
  CClipboardOpen& operator=(const CClipboardOpen&) = delete;

 private:
  CClipboardSource& Source;
};

class CClipboardLock {
 public:
  explicit CClipboardLock(CClipboardSource& Source) : Source(Source) {}
  ~CClipboardLock() { Source.Unlock(); }
  CClipboardLock(const CClipboardLock&) = delete;
  CClipboardLock& operator=(const CClipboardLock&) = delete;

 private:
  CClipboardSource& Source;
};

void CutAtNul(std::string& Text) {
  const size_t Nul = Text.find('\0');
  if (Nul != std::string::npos) Text.resize(Nul);
}

}  // namespace

bool ReadClipboardTextFrom(CClipboardSource& Source, std::string& Text) {
  if (!Source.Open()) return false;
  // Constructed only once Open has succeeded, and before the lock guard, so Unlock runs ahead of
  // Close.
  CClipboardOpen Opened(Source);
  bool Result = false;
  const char* Data = nullptr;
  size_t Size = 0;
  if (Source.Lock(Data, Size)) {
    CClipboardLock Locked(Source);
    if (Data != nullptr) {
      Text.assign(Data, Size);
      Result = true;
    }
  }
  // Size may reach past the terminator, so a block of "abc", NUL and further bytes is cut to "abc"
  // here.
  CutAtNul(Text);
  return Result;
}
