#pragma once
// Pixel assertions for drawing and paint tests: a failure names (x, y), the
// expected and the actual colour. The comparisons read pixels through a
// callable (x, y) -> COLORREF, so a surface (CDC::GetPixel) and a picture
// taken from one are checked by the same code.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"

namespace pixels {

inline std::string Name(COLORREF c) {
  if (c == CLR_INVALID) return "CLR_INVALID";
  std::ostringstream s;
  s << "RGB(" << GetRValue(c) << "," << GetGValue(c) << "," << GetBValue(c) << ")";
  return s.str();
}

inline std::string Mismatch(int x, int y, COLORREF expected, COLORREF actual) {
  std::ostringstream s;
  s << "pixel (" << x << ", " << y << "): expected " << Name(expected) << ", actual " << Name(actual);
  return s.str();
}

inline auto PixelsOf(const CDC& dc) {
  return [&dc](int x, int y) { return dc.GetPixel(x, y); };
}

template <typename PixelAt>
::testing::AssertionResult PixelIs(const PixelAt& pixelAt, int x, int y, COLORREF expected) {
  const COLORREF actual = pixelAt(x, y);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Mismatch(x, y, expected, actual);
}

inline ::testing::AssertionResult PixelIs(const CDC& dc, int x, int y, COLORREF expected) {
  return PixelIs(PixelsOf(dc), x, y, expected);
}

// Every pixel of a width x height area from (0, 0): the number that differ
// and the first of them, or success.
template <typename ActualAt, typename ExpectedAt>
::testing::AssertionResult SamePixels(const ActualAt& actualAt, const ExpectedAt& expectedAt, int width, int height) {
  int differing = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF actual = actualAt(x, y);
      const COLORREF expected = expectedAt(x, y);
      if (actual == expected) continue;
      if (differing++ == 0) first = Mismatch(x, y, expected, actual);
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, first " << first;
}

inline ::testing::AssertionResult SamePixels(const CDC& actual, const CDC& expected, int width, int height) {
  return SamePixels(PixelsOf(actual), PixelsOf(expected), width, height);
}

// Compares the surface, from (0, 0), with a picture: one string per row, one
// character per pixel, each character's colour from the legend. Names the
// first 8 differing pixels.
inline ::testing::AssertionResult Matches(const CDC& dc, const std::vector<std::string>& rows,
                                          const std::map<char, COLORREF>& legend) {
  std::ostringstream failures;
  int count = 0;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      const COLORREF expected = legend.at(rows[y][x]);
      const COLORREF actual = dc.GetPixel(x, y);
      if (actual != expected && count++ < 8) failures << "\n  " << Mismatch(x, y, expected, actual);
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " pixels differ" << failures.str();
}

// The smallest box holding every pixel that is not the background, bounds
// included; empty when there is none.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
  int height() const { return bottom - top + 1; }
};

// The ink of rows top .. bottom - 1, columns 0 .. width - 1.
template <typename PixelAt>
Box Ink(const PixelAt& pixelAt, int width, int top, int bottom, COLORREF background) {
  Box b;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixelAt(x, y) == background) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

inline Box Ink(const CDC& dc, int width, int height, COLORREF background) {
  return Ink(PixelsOf(dc), width, 0, height, background);
}

// A memory surface with a width x height bitmap selected, filled with fill.
struct Surface {
  CDC dc;
  CBitmap bitmap;
  Surface(int width, int height, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, width, height);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
  }
};

}  // namespace pixels
