// OpenGL on Windows: the system library exports only the 1.1 entry points,
// and mingw's gl.h stops at 1.1. The few later features in use are reached
// by their enumerants alone, defined here.
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

inline constexpr GLenum GL_BGR_EXT_VALUE = 0x80E0;
inline constexpr GLenum GL_BGRA_EXT_VALUE = 0x80E1;
inline constexpr GLenum GL_COMBINE_VALUE = 0x8570;
inline constexpr GLenum GL_GENERATE_MIPMAP_VALUE = 0x8191;
inline constexpr GLenum GL_RESCALE_NORMAL_VALUE = 0x803A;
inline constexpr GLenum GL_CLAMP_TO_EDGE_VALUE = 0x812F;
