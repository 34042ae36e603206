// Timed linear transitions from where a value is to a new target, on the
// program clock. The variants without a Time use the frame time, so every
// object animated in one frame sees the same instant.
#pragma once

#include <cstdint>

#include "scene/DBJoint.h"
#include "scene/Vectors.h"

// StartTime 0 makes the next change of target jump straight to it. Owners may
// write the fields directly, e.g. to put a transition at rest on a value.
class CIDouble {
 public:
  explicit CIDouble(int32_t Duration);

  int64_t StartTime = 1;
  int64_t LastTime = 0;
  int64_t Duration;
  double From = 0;
  double Current = 0;
  double Target = 0;

  double SetTargetAt(double New, int64_t Time);
  double SetTarget(double New);
  void UpdateAt(int64_t Time);
  void Update();
};

class CI3D {
 public:
  explicit CI3D(int32_t Duration);

  int64_t StartTime = 1;
  int64_t LastTime = 0;
  int64_t Duration;
  TVec3 From{};
  TVec3 Current{};
  TVec3 Target{};

  void SetTargetAt(const TVec3& New, int64_t Time, TVec3& Out);
  void SetTarget(const TVec3& New, TVec3& Out);
  void UpdateAt(int64_t Time);
  void Update();
};

class CIDouble16 {
 public:
  explicit CIDouble16(int32_t Duration);

  int64_t StartTime = 1;
  int64_t LastTime = 0;
  int64_t Duration;
  TMatrix From{};
  TMatrix Current{};
  TMatrix Target{};

  void SetTargetAt(const TMatrix& New, int64_t Time, TMatrix& Out);
  void SetTarget(const TMatrix& New, TMatrix& Out);
  void SetTargetDuration(const TMatrix& New, int64_t Duration, TMatrix& Out);
  void UpdateAt(int64_t Time);
  void Update();
};

// Targets are compared byte by byte, so 0.0 and -0.0 differ.
class CIJoint {
 public:
  explicit CIJoint(int32_t Duration);

  int64_t StartTime = 1;
  int64_t LastTime = 0;
  int64_t Duration;
  TJoint From = ZeroJoint;
  TJoint Current = ZeroJoint;
  TJoint Target = ZeroJoint;

  void SetTargetAt(const TJoint& New, int64_t Time, TJoint& Out);
  void SetTarget(const TJoint& New, TJoint& Out);
  void SetTargetDuration(const TJoint& New, int64_t Duration, TJoint& Out);
  void UpdateAt(int64_t Time);
  void Update();
};
