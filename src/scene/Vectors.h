// Plain value types shared by the scene engine: vectors of three doubles and
// 4 x 4 matrices in OpenGL column-major order (element (i, j) at index 4j + i).
#pragma once

#include <array>

using TVec3 = std::array<double, 3>;
using TMatrix = std::array<double, 16>;

inline constexpr TMatrix IdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
