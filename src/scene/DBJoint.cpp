/*
 * Maps a row, set and step to a constant joint preset through JointTable. Row 1, set 3 walks
 * presets 4 and 3, which differ only in Angle, 0 and 25.
 */
#include "scene/DBJoint.h"

#include <cstddef>

MJoint JointTable;

void BuildJointTable() {
  JointTable = {
      {{0}, {1}},
      {{0, 0}, {0, 1}, {0, 2}, {4, 3}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10}, {11, 13}},
      {{11, 12, 13}},
  };
}

namespace {

template <typename T>
const T* Entry(const std::vector<T>& Items, int32_t Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Items.size()) return nullptr;
  return &Items[static_cast<size_t>(Index)];
}

}  // namespace

const TJoint& JointPresetAt(int32_t Row, int32_t Set, int32_t Step) {
  const BJoint* Sets = Entry(JointTable, Row);
  const SJoint* Steps = Sets ? Entry(*Sets, Set) : nullptr;
  const int32_t* Preset = Steps ? Entry(*Steps, Step) : nullptr;
  // ZeroJoint and the presets are constants, so the returned reference outlives a table rebuild.
  if (!Preset || *Preset < 0 || *Preset >= JointPresetCount) return ZeroJoint;
  return JointPresets[static_cast<size_t>(*Preset)];
}
