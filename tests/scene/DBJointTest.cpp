/*
 * Checks the joint presets and the lookup that picks one by row, set and step. BuildJointTable
 * fills the global JointTable with preset indices, and JointPresetAt turns such an index into a
 * reference to a preset, or to ZeroJoint where there is none. Some tests empty or spoil the table
 * and then build it again for those that follow.
 */
#include "scene/DBJoint.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares the raw bytes, so 0.0 and -0.0 count as different.
bool SameJoint(const TJoint& A, const TJoint& B) { return std::memcmp(&A, &B, sizeof(TJoint)) == 0; }

TEST(DBJoint, PresetsHoldTheirFields) {
  const TJoint& P3 = JointPresets[3];
  EXPECT_EQ(P3.PivotRelative, (TVec3{-1, 0, 0}));
  EXPECT_EQ(P3.Axis, (TVec3{0, 100, 0}));
  EXPECT_EQ(P3.Angle, 25);
  EXPECT_EQ(P3.TranslationAbsolute, (TVec3{0, 0, 0}));

  const TJoint& P10 = JointPresets[10];
  EXPECT_EQ(P10.Axis, (TVec3{0, 1, 0}));
  EXPECT_EQ(P10.Angle, 45);
  EXPECT_EQ(P10.TranslationAbsolute, (TVec3{0, 0, -2}));
  EXPECT_EQ(P10.PivotRelative, (TVec3{0, 0, 0}));

  EXPECT_TRUE(SameJoint(JointPresets[0], ZeroJoint));
  EXPECT_TRUE(SameJoint(JointPresets[1], ZeroJoint));
  EXPECT_EQ(JointPresets[13].PivotRelative, (TVec3{-0.5, -0.5, -0.5}));
}

TEST(DBJoint, EverySequenceOfARowHasRowPlusOneValidSteps) {
  BuildJointTable();
  ASSERT_EQ(JointTable.size(), 3u);
  EXPECT_EQ(JointTable[0].size(), 2u);
  EXPECT_EQ(JointTable[1].size(), 11u);
  EXPECT_EQ(JointTable[2].size(), 1u);
  for (size_t Row = 0; Row < JointTable.size(); ++Row)
    for (const SJoint& Seq : JointTable[Row]) {
      // The row number fixes the length: row 0 has single steps, row 2 has sequences of three.
      EXPECT_EQ(Seq.size(), Row + 1);
      for (int32_t P : Seq) EXPECT_TRUE(P >= 0 && P < JointPresetCount);
    }
}

TEST(DBJoint, LookupFollowsTheTableAndFallsBackToZeroJoint) {
  BuildJointTable();
  struct TCase {
    int32_t Row, Set, Step;
    // Addresses are compared, not contents, because presets 0 and 1 have the same bytes as
    // ZeroJoint and a wrong fallback would go unseen.
    const TJoint* Expected;
  };
  const TCase Cases[] = {
      {0, 1, 0, &JointPresets[1]},
      {1, 2, 1, &JointPresets[2]},
      {1, 3, 0, &JointPresets[4]},
      {1, 3, 1, &JointPresets[3]},
      {1, 9, 1, &JointPresets[10]},
      {1, 10, 1, &JointPresets[13]},
      {2, 0, 1, &JointPresets[12]},
      // Entries the table lacks: no defined animation.
      {3, 0, 0, &ZeroJoint},
      {-1, 0, 0, &ZeroJoint},
      {0, 2, 0, &ZeroJoint},
      {1, 11, 0, &ZeroJoint},
      {1, -1, 0, &ZeroJoint},
      {1, 3, 2, &ZeroJoint},
      {2, 0, 3, &ZeroJoint},
      {2, 0, -1, &ZeroJoint},
      {2, 1, 0, &ZeroJoint},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(&JointPresetAt(C.Row, C.Set, C.Step), C.Expected) << C.Row << " " << C.Set << " " << C.Step;
}

TEST(DBJoint, LookupBeforeTheTableIsBuiltGivesZeroJoint) {
  JointTable.clear();
  EXPECT_EQ(&JointPresetAt(1, 3, 1), &ZeroJoint);
  BuildJointTable();
  EXPECT_EQ(&JointPresetAt(1, 3, 1), &JointPresets[3]);
}

TEST(DBJoint, PresetIndexOutsideThePresetsGivesZeroJoint) {
  BuildJointTable();
  // One index just past the end and one below zero cover both bounds; valid ones run from 0 to
  // JointPresetCount - 1.
  JointTable[0][0][0] = JointPresetCount;
  JointTable[0][1][0] = -1;
  EXPECT_EQ(&JointPresetAt(0, 0, 0), &ZeroJoint);
  EXPECT_EQ(&JointPresetAt(0, 1, 0), &ZeroJoint);
  BuildJointTable();
}

}  // namespace
