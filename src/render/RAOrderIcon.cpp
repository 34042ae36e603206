/*
 * Collects the desktop icons met while the scene is walked and draws them later in one pass,
 * reusing one array from frame to frame because the flush resets only the count.
 */
#include "render/RAOrderIcon.h"

#include <algorithm>
#include <limits>

#include "render/FrameState.h"
#include "render/IconDraw.h"
#include "scene/BasicB.h"

TOrderedIconList OrderedIcons;

void AddOrderedIcon(CBasicB* Block, const TMatrix& M, double Glow) {
  if (Block == nullptr) return;
  TOrderedIconList& List = OrderedIcons;
  if (List.Count == List.Capacity) {
    // Tested before adding, since the sum itself would overflow int32_t; the icon is then dropped.
    if (List.Capacity > std::numeric_limits<int32_t>::max() - OrderedIconStep) return;
    const int32_t Grown = List.Capacity + OrderedIconStep;
    // The new slots stay uninitialised: only the first Count entries are read, and those have been
    // assigned.
    auto Entries = std::make_unique_for_overwrite<TOrderedIcon[]>(static_cast<size_t>(Grown));
    std::copy_n(List.Entries.get(), List.Count, Entries.get());
    List.Entries = std::move(Entries);
    List.Capacity = Grown;
  }
  List.Entries[static_cast<size_t>(List.Count)] = {M, Block, Glow};
  ++List.Count;
}

void FlushOrderedIcons() {
  TOrderedIconList& List = OrderedIcons;
  const bool Bases = ActiveFold != nullptr && ActiveFold == FoldDesktop;
  for (int32_t I = 0; I < List.Count; ++I) {
    TOrderedIcon& Icon = List.Entries[static_cast<size_t>(I)];
    const TTexture* Picture = Icon.Block->Picture;
    if (Bases) DrawIconBase(Picture, Icon.Matrix, Icon.Glow);
    // An icon whose picture has not arrived yet shows its base alone.
    if (Picture != nullptr) DrawIconQuad(*Picture, Icon.Matrix);
  }
  List.Count = 0;
}
