#pragma once
// Read access to a bitmap's pixels for code that writes pictures out
// (tessival-render): rows of 32-bit 0xFFRRGGBB values, width per row, top
// row first.

#include <cstdint>

class CBitmap;

struct BitmapPixels {
  const std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
};

// Null bits while the bitmap holds nothing. The pixels stay where they are
// until the bitmap is deleted or destroyed; drawing on a surface it is
// selected into changes them.
BitmapPixels PixelsOf(const CBitmap& bitmap);
