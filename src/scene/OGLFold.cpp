/*
 * Runs a fold through one frame: DrawFold advances the stage, glides the fold matrix toward the
 * anchor that stage selects, shifts it by the content's shown size and passes it to DrawContent,
 * which places the lights and processes the content. The presets write settings only, so their
 * effect appears at the next DrawFold. Content and focus are counted weak links that read as
 * nullptr once the target dies, so they are fetched and tested at each use. SetActiveFold turns
 * the old fold's stage back and the new one's forward.
 */
#include "scene/OGLFold.h"

#include "app/Settings.h"
#include "render/DrawKit.h"
#include "render/FrameState.h"
#include "scene/ControlB.h"
#include "scene/DBGLMatrix.h"
#include "scene/DBTiming.h"

namespace {

// The downcast is unchecked, so the link must have been set from a CBasicB. NullLink's own target
// is nullptr, so an empty handle needs no separate test.
CBasicB* TargetOf(const COuterLink* Link) {
  return static_cast<CBasicB*>(Link->Target.load(std::memory_order_acquire));
}

// Milestone Index of list Variant of row Steps; 0 when the table lacks it.
int64_t Milestone(int32_t Steps, int32_t Variant, int32_t Index) {
  if (Steps < 0 || Variant < 0 || Index < 0) return 0;
  const auto S = static_cast<size_t>(Steps), V = static_cast<size_t>(Variant), I = static_cast<size_t>(Index);
  // The order matters: each size test guards the indexing in the test after it.
  if (S >= Timing.size() || V >= Timing[S].size() || I >= Timing[S][V].size()) return 0;
  return Timing[S][V][I];
}

void SetStage(CStage& Stage, int32_t Steps, int32_t Variant, int32_t LengthIndex) {
  Stage.Steps = Steps;
  Stage.Variant = Variant;
  Stage.StepLength = Milestone(Steps, Variant, LengthIndex);
}

CFoldB1* ApplyPreset(CFoldB1* Fold, int32_t Preset, int32_t Steps, int32_t Variant, int32_t FoldMode) {
  if (Fold == nullptr) return nullptr;
  Fold->Preset = Preset;
  // Preset 3 has Steps 2 and Variant 1, so its step length is Timing[2][1][1]; preset 7 has Steps
  // 0 and reads Timing[0][0][0].
  SetStage(Fold->FoldStage, Steps, Variant, Steps > 0 ? 1 : 0);
  Fold->FoldMode = FoldMode;
  return Fold;
}

void SetHoverJointSet(CBasicB* Block, int32_t Set) {
  if (Block == nullptr) return;
  SetStage(Block->HoverStage, 1, 1, 1);
  Block->HoverSet = Set;
}

int32_t CurrentFrameNumber() { return RendererFrame != nullptr ? RendererFrame->FrameNumber : 0; }

}  // namespace

CFoldB::CFoldB(const TBlockIdentifier& Name) : CBasicB(nullptr, Name) { Level = 0; }

CFoldB1::CFoldB1(CLightB* Owner, const TBlockIdentifier& Name) : CBasicB(Owner, Name) {
  Level = 1;
  FoldStage.Origin = 0;
  // Direction 1 runs the stage backward, the state of a fold that is not active.
  FoldStage.SetDirection(1);
  // The first target of each of these takes effect at once.
  FoldMatrix.StartTime = 0;
  LayoutSize.StartTime = 0;
  PlacementJoint.StartTime = 0;
  Scale.StartTime = 0;
}

CFoldB1::~CFoldB1() {
  // HandleRelease leaves NullLink behind, so Content() and Focus() return nullptr for the rest of
  // the teardown.
  HandleRelease(FocusLink);
  HandleRelease(ContentLink);
  // The globals and the frame state hold folds uncounted.
  for (CFoldB1** Global : {&ActiveFold, &DrawingFold, &FoldDesktop, &FoldWindow, &FoldFileOp})
    if (*Global == this) *Global = nullptr;
  if (RendererFrame != nullptr) {
    if (RendererFrame->HoverFold == this) RendererFrame->HoverFold = nullptr;
    for (TPickProbe& Probe : RendererFrame->PickProbes)
      if (Probe.Fold == this) Probe.Fold = nullptr;
  }
}

CBasicB* CFoldB1::Content() const { return TargetOf(ContentLink); }
CBasicB* CFoldB1::Focus() const { return TargetOf(FocusLink); }

void CFoldB1::HandleKeyDown(TWindowHandle /*Wnd*/, uintptr_t Key) {
  constexpr uintptr_t F5 = 116;
  // Bits above the low 16 are ignored: 0x10074 still counts as F5, since 0x74 is 116.
  if ((Key & 0xFFFF) != F5) return;
  if (Preset == 0)
    SetFoldState3(this);
  else if (Preset == 3)
    SetFoldState0(this);
}

bool CFoldB1::DrawFold(const std::array<int32_t, 4>& /*Rect*/, int32_t /*X*/, int32_t /*Y*/) {
  FoldStage.Update();
  TMatrix M;
  // A preset naming no entry of the table keeps the glide toward the target
  // the fold already has.
  if (const TMatrix* A = AnchorMatrixAt(FoldStage.Steps, FoldMode, FoldStage.Step)) {
    // M receives a copy of the glide's present value, so the alignment shift below never builds up
    // in FoldMatrix.
    FoldMatrix.SetTargetDuration(*A, FoldStage.StepLength, M);
  } else {
    FoldMatrix.Update();
    M = FoldMatrix.Current;
  }
  // Tested after the glide has advanced, so a fold without content keeps moving.
  CBasicB* C = Content();
  if (C == nullptr) return false;
  const TVec3& S = C->Layout.Shown;
  // Shown dates from the content's last process, which runs again only in DrawContent. A mask of 5
  // shifts by (S[0], 0, S[2]).
  MatrixTranslateCopy(M, M, (AlignMask & 1) != 0 ? S[0] : 0, (AlignMask & 2) != 0 ? S[1] : 0,
                      (AlignMask & 4) != 0 ? S[2] : 0);
  DrawContent(M);
  return true;
}

void CFoldB1::DrawContent(const TMatrix& Matrix) {
  CBasicB* C = Content();
  if (C == nullptr) return;
  if (CDrawKit* Kit = DrawKit) {
    // Frame number x 10 wraps at 2^32 as an unsigned count: a long run turns
    // the lights on without overflowing.
    const uint32_t Tenths = static_cast<uint32_t>(CurrentFrameNumber()) * 10u;
    // Frame 8 gives 80 / 40 = 2, a quarter more per frame. The turned matrix serves the lights
    // only; the content gets the plain Matrix.
    const double Angle = static_cast<double>(Tenths) / 40.0;
    Kit->LoadMatrix(Angle == 0 ? Matrix : MatrixMultiply(Matrix, MatrixRotation(Angle, {0, 0, -1})));
    const float L0[4] = {Theme.Light0Position[0], Theme.Light0Position[1], Theme.Light0Position[2],
                         Theme.Light0Position[3]};
    const float L1[4] = {Theme.Light1Position[0], Theme.Light1Position[1], Theme.Light1Position[2],
                         Theme.Light1Position[3]};
    Kit->LightPosition(0, L0);
    Kit->LightPosition(1, L1);
  }
  static constexpr TVec3 Zero{};
  static constexpr TColor3f Black{};
  // No size limit and nothing to grow to at the top. A ContentDepth of 0 makes the content
  // collapse instead of being shown.
  C->ProcessBlock(C, Unbounded, Zero, ContentDepth, Black, 2.0, Matrix);
}

CFoldB1* NewFold(CLightB* ClassNode, const TBlockIdentifier& Name) {
  return SetFoldState0(new CFoldB1(ClassNode, Name));
}

void AttachFoldContent(CFoldB1* Fold, CBasicB* Content, CBasicB* Focus, int32_t Depth) {
  if (Fold == nullptr) return;
  // The fold takes links, not ownership: its destructor releases them and leaves both blocks
  // alive. A nullptr empties the link.
  HandleAssign(Fold->ContentLink, Content);
  HandleAssign(Fold->FocusLink, Focus);
  Fold->ContentDepth = Depth;
}

CFoldB1* SetFoldState0(CFoldB1* Fold) { return ApplyPreset(Fold, 0, 2, 0, 0); }
CFoldB1* SetFoldState3(CFoldB1* Fold) { return ApplyPreset(Fold, 3, 2, 1, 1); }

CFoldB1* SetFoldState7(CFoldB1* Fold) {
  if (ApplyPreset(Fold, 7, 0, 0, 2) != nullptr) Fold->AlignMask = 4;
  return Fold;
}

CFoldB1* SetFoldPreset5(CFoldB1* Fold, bool Curved) {
  if (ApplyPreset(Fold, 5, 1, 0, Curved ? 4 : 3) != nullptr) Fold->AlignMask = 4;
  return Fold;
}

CFoldB1* SetFoldPresetDesktop(CFoldB1* Fold, int32_t Preset) {
  if (Preset < 6 || Preset > 8) return Fold;
  // Presets 6, 7 and 8 select fold modes 5, 6 and 7.
  if (ApplyPreset(Fold, Preset, 1, 0, Preset - 1) != nullptr) Fold->AlignMask = 2;
  return Fold;
}

void SetHoverJointSet0(CBasicB* Block) { SetHoverJointSet(Block, 0); }
void SetHoverJointSet3(CBasicB* Block) { SetHoverJointSet(Block, 3); }

void StampFocusChain(CFoldB1* Fold) {
  if (Fold == nullptr) return;
  CBasicB* B = Fold->Focus();
  if (B == nullptr) return;
  // ProcessBlock tests this number for equality with the current frame, so the chain must be
  // stamped again each frame before its blocks are processed.
  const int32_t Frame = CurrentFrameNumber();
  B->FocusFrame = Frame;
  B->FocusPathChild = static_cast<CBasicB*>(B->ChildHead);
  // The step expression runs after B has become P, so it reads the parent of the block just
  // stamped.
  for (CBasicB* P = static_cast<CBasicB*>(B->Parent); P != nullptr; P = static_cast<CBasicB*>(B->Parent)) {
    P->FocusPathChild = B;
    P->FocusFrame = Frame;
    B = P;
  }
}

void FocusChild(CFoldB1* Fold, CBasicB* Child) {
  if (Fold == nullptr || Fold->Busy != 0) return;
  CBasicB* Old = Fold->Focus();
  // Focusing A, A, B counts 1, 2, 1. Clearing an already empty focus gives 1, not a repeat.
  Fold->RepeatCount = Old != nullptr && Old == Child ? Fold->RepeatCount + 1 : 1;
  if (Old != nullptr) Old->HandleFocusLost();
  HandleAssign(Fold->FocusLink, Child);
}

void BringChildToFront(CFoldB1* Fold, CBasicB* Child) {
  // A busy fold keeps its focus here, but Child still moves to the front.
  FocusChild(Fold, nullptr);
  if (Child != nullptr) Child->Ordinal = -1;
}

void SetActiveFold(CFoldB1* Fold) {
  // Leaving early for the active fold also keeps Busy from being set again.
  if (Fold == nullptr || Fold == ActiveFold) return;
  if (ActiveFold != nullptr) ActiveFold->FoldStage.SetDirection(1);
  ActiveFold = Fold;
  Fold->FoldStage.SetDirection(0);
  Fold->Busy = 1;
}

void InstallFoldAccess() {
  // These functions use Fold unchecked, so it must not be nullptr.
  FoldAccess.ContentOf = [](CFoldB1* Fold) { return Fold->Content(); };
  FoldAccess.FocusOf = [](CFoldB1* Fold) { return Fold->Focus(); };
  FoldAccess.FocusByPress = [](CFoldB1* Fold, CBasicB* Block) {
    FocusChild(Fold, Block);
    Fold->PressFocused = 1;
  };
  FoldAccess.ControlsUp = ControlsUp;
  FoldAccess.OrientShelf = OrientShelf;
  FoldAccess.Controls2Shelf = Controls2Shelf;
}
