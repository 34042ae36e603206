// The joint record: how a block is turned and moved relative to its place.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/Vectors.h"

// Sixteen doubles; CIJoint animates them element by element and compares the
// 128 bytes, so the field order and the absence of padding matter.
struct TJoint {
  TVec3 PivotAbsolute{};
  TVec3 PivotRelative{};
  TVec3 Axis{};
  double Angle = 0;
  TVec3 TranslationAbsolute{};
  TVec3 TranslationRelative{};
};
static_assert(sizeof(TJoint) == 16 * sizeof(double));

inline constexpr TJoint ZeroJoint{};

inline constexpr int32_t JointPresetCount = 14;

// Constant presets; fields not named are zero.
inline constexpr std::array<TJoint, JointPresetCount> JointPresets{{
    {},
    {},
    {.Axis = {1, 0, 0}, .Angle = 25},
    {.PivotRelative = {-1, 0, 0}, .Axis = {0, 100, 0}, .Angle = 25},
    {.PivotRelative = {-1, 0, 0}, .Axis = {0, 100, 0}},
    {.TranslationAbsolute = {0, 0, -2}},
    {.Axis = {0, 1, 0}, .TranslationAbsolute = {0, 2, 0}},
    {.Axis = {0, 1, 0}, .TranslationAbsolute = {0, 4, 0}},
    {.Axis = {0, 1, 0}, .TranslationAbsolute = {0, 0, -2}},
    {.Axis = {0, 1, 0}, .TranslationAbsolute = {0, 4, 0}},
    {.Axis = {0, 1, 0}, .Angle = 45, .TranslationAbsolute = {0, 0, -2}},
    {.PivotRelative = {-0.5, -0.5, -0.5}, .Axis = {0, 1, 0}},
    {.PivotRelative = {-0.5, -0.5, -0.5}, .Axis = {0, 1, 0}},
    {.PivotRelative = {-0.5, -0.5, -0.5}, .Axis = {0, 1, 0}},
}};

// Preset indices by [row][set][step]; a row's sequences have row + 1 steps,
// so the row is the Steps of the stage that walks them.
using SJoint = std::vector<int32_t>;
using BJoint = std::vector<SJoint>;
using MJoint = std::vector<BJoint>;

// Empty until BuildJointTable runs.
extern MJoint JointTable;

// Fills JointTable with its constant sequences.
void BuildJointTable();

// JointPresets[JointTable[Row][Set][Step]], or ZeroJoint when the table has no
// such entry (a block configured with a set that its stage's row lacks, or a
// table not built yet): such a block simply has no hover or state animation.
const TJoint& JointPresetAt(int32_t Row, int32_t Set, int32_t Step);
