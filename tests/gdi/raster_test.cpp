// The raster rules on a bare RasterSurface. This binary links the raster
// and core libraries only: no Qt, no window layer and none of the
// program's resources, so it also proves that they stand on their own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/app_title.h"
#include "platform/core/exceptions.h"
#include "platform/core/ids.h"
#include "platform/core/resources.h"
#include "platform/gdi/raster.h"

namespace {

using raster::LineStyle;
using raster::Mix;
using raster::Pixel;
using raster::RasterSurface;

// Pixels are compared as whole 32-bit values, top byte included, so Picture maps only exact
// matches to '.', '#' and 'o' and anything else to '?'.
constexpr Pixel kWhite = 0xFFFFFFFFu;
constexpr Pixel kInk = 0xFF102030u;
constexpr Pixel kGap = 0xFFF0E0D0u;

// The surface as rows of characters: '.' white, '#' ink, 'o' gap colour,
// '?' anything else.
std::vector<std::string> Picture(const RasterSurface& s) {
  // Rows run top to bottom and each row left to right, so rows[y][x] is At(x, y) and the expected
  // pictures read as the surface looks.
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height(); ++y) {
    std::string row;
    for (int x = 0; x < s.Width(); ++x) {
      const Pixel p = s.At(x, y);
      row += p == kWhite ? '.' : p == kInk ? '#' : p == kGap ? 'o' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// Every case starts from an all-white surface, so any pixel that is not '.' afterwards was written
// by the call under test.
RasterSurface WhiteSurface(int width, int height) {
  RasterSurface s(width, height);
  s.FillRect(0, 0, width, height, kWhite, Mix::Copy);
  return s;
}

struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  LineStyle style;
  std::vector<std::string> expected;
};

// The fields are, in order, colour, width, dotted flag, a flag that is true in all three, gap
// colour and mix; Dotted differs from Solid only in the third and Wide only in the second.
LineStyle Solid() { return LineStyle{kInk, 1, false, true, kGap, Mix::Copy}; }
LineStyle Dotted() { return LineStyle{kInk, 1, true, true, kGap, Mix::Copy}; }
LineStyle Wide(int width) { return LineStyle{kInk, width, false, true, kGap, Mix::Copy}; }

TEST(RasterLine, EndPointLeftOutAndMinorStepRoundsToNearest) {
  // Worked example for the shallow slope, (0,0) to (4,2): y = x/2 gives 0, 0.5, 1, 1.5 for x =
  // 0..3, and the ties round away from the start to 1 and 2, so (0,0), (1,1), (2,1), (3,2) are
  // drawn and the end (4,2) is left out.
  const LineCase cases[] = {
      {"horizontal stops before its end", 0, 0, 3, 0, Solid(), {"###..", ".....", "....."}},
      {"vertical stops before its end", 1, 0, 1, 2, Solid(), {".#...", ".#...", "....."}},
      {"upward vertical leaves out the top", 4, 2, 4, 0, Solid(), {".....", "....#", "....#"}},
      {"coinciding ends draw nothing", 2, 1, 2, 1, Solid(), {".....", ".....", "....."}},
      {"shallow slope ties go farther from the start", 0, 0, 4, 2, Solid(), {"#....", ".##..", "...#."}},
      {"width 2 horizontal covers the row below", 0, 0, 3, 0, Wide(2), {"###..", "###..", "....."}},
      {"width 3 vertical covers a column each side", 2, 0, 2, 2, Wide(3), {".###.", ".###.", "....."}},
      {"dots: 3 on, 3 off, gaps opaque", 0, 1, 5, 1, Dotted(), {".....", "###oo", "....."}},
      {"clipped far outside still draws its inside part", -1000, 2, 1000, 2, Solid(), {".....", ".....", "#####"}},
  };
  for (const LineCase& c : cases) {
    RasterSurface s = WhiteSurface(5, 3);
    // The last argument is the dot phase to start from; 0 begins at the start of an "on" run.
    s.Line(c.x0, c.y0, c.x1, c.y1, c.style, 0);
    EXPECT_EQ(Picture(s), c.expected) << c.name;
  }
}

TEST(RasterLine, DotCountCarriesAcrossTheSegmentsOfAPolyline) {
  RasterSurface s = WhiteSurface(10, 6);
  // The first segment draws x = 0..8, nine pixels, and returns that count as the phase; the second
  // segment starts at 9 mod 6 = 3, inside an "off" run, so (9,0) to (9,2) are gaps, (9,3) and
  // (9,4) ink, and its end (9,5) is left out.
  const int phase = s.Line(0, 0, 9, 0, Dotted(), 0);
  s.Line(9, 0, 9, 5, Dotted(), phase);
  EXPECT_EQ(Picture(s), (std::vector<std::string>{
                            "###ooo###o",
                            ".........o",
                            ".........o",
                            ".........#",
                            ".........#",
                            "..........",
                        }));
}

TEST(RasterFill, RightColumnAndBottomRowStayOutAndMaskAnds) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
    Pixel color;
    Mix mix;
    std::vector<std::string> expected;
  };
  // Right and bottom are exclusive, so (0,0,2,1) covers two pixels; a rectangle whose left exceeds
  // its right is not swapped and fills nothing. Mask over white leaves the ink colour.
  const Case cases[] = {
      {"two by one", 0, 0, 2, 1, kInk, Mix::Copy, {"##..", "....", "...."}},
      {"turned round fills nothing", 3, 2, 1, 0, kInk, Mix::Copy, {"....", "....", "...."}},
      {"clipped to the surface", -5, 1, 99, 99, kInk, Mix::Copy, {"....", "####", "####"}},
      {"mask with the ink on white gives the ink", 1, 0, 3, 3, kInk, Mix::Mask, {".##.", ".##.", ".##."}},
  };
  for (const Case& c : cases) {
    RasterSurface s = WhiteSurface(4, 3);
    s.FillRect(c.left, c.top, c.right, c.bottom, c.color, c.mix);
    EXPECT_EQ(Picture(s), c.expected) << c.name;
  }
}

TEST(RasterFill, MaskAndsEachComponent) {
  RasterSurface s(1, 1);
  s.FillRect(0, 0, 1, 1, raster::ToPixel(RGB(240, 240, 240)), Mix::Copy);
  // Mask ANDs each component with what is there: 240 & 100 = 96, 240 & 150 = 144, 240 & 255 = 240.
  s.FillRect(0, 0, 1, 1, raster::ToPixel(RGB(100, 150, 255)), Mix::Mask);
  EXPECT_EQ(raster::ToColorRef(s.At(0, 0)), RGB(96, 144, 240));
}

TEST(RasterSurfaceSize, BeyondTheLargestSurfaceIsOutOfMemory) {
  // 2^15 by 2^14 is 2^29 pixels, which the constructor is expected to reject with
  // CMemoryException.
  EXPECT_THROW(RasterSurface(1 << 15, 1 << 14), CMemoryException);
}

TEST(StandingAlone, NoProgramResourcesAreLinkedIn) {
  // Nothing installed a string table: the title falls back to the
  // executable's name.
  EXPECT_EQ(AfxFindString(AFX_IDS_APP_TITLE), nullptr);
  // This expectation holds only while the test binary is named raster_tests.
  EXPECT_EQ(AfxGetAppTitle().str(), L"raster_tests");
}

}  // namespace
