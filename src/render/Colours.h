// Colour of three singles in 0..1.
#pragma once

struct TColor3f {
  float R = 0;
  float G = 0;
  float B = 0;
};
static_assert(sizeof(TColor3f) == 12);
