#pragma once
// Pixel assertions for drawing tests: a failure names (x, y), the expected
// and the actual colour.

#include <gtest/gtest.h>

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

inline ::testing::AssertionResult PixelIs(const CDC& dc, int x, int y, COLORREF expected) {
  const COLORREF actual = dc.GetPixel(x, y);
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): expected " << Name(expected) << ", actual "
                                       << Name(actual);
}

// Compares the surface, from (0, 0), with a picture: one string per row, one
// character per pixel, each character's colour from the legend.
inline ::testing::AssertionResult Matches(const CDC& dc, const std::vector<std::string>& rows,
                                          const std::map<char, COLORREF>& legend) {
  std::ostringstream failures;
  int count = 0;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      const COLORREF expected = legend.at(rows[y][x]);
      const COLORREF actual = dc.GetPixel(x, y);
      if (actual != expected && count++ < 8) {
        failures << "\n  pixel (" << x << ", " << y << "): expected " << Name(expected) << ", actual " << Name(actual);
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " pixels differ" << failures.str();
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
