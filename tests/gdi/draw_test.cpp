// Lines, fills, mixes, block copies and object lifetimes on a memory
// surface. No glyphs here, so no application is needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <utility>

#include "platform/core/command_runner.h"
#include "platform/core/exceptions.h"
#include "platform/core/seam.h"
#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/headless.h"
#include "platform/gdi/raster.h"
#include "tests/support/pixels.h"

namespace {

using pixels::Matches;
using pixels::PixelIs;
using pixels::Surface;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGrey = RGB(240, 240, 240);
constexpr COLORREF kGrid = RGB(200, 200, 200);

TEST(LineTo, LeavesTheEndPointOutAndMovesTheCurrentPosition) {
  struct Row {
    const char* name;
    CPoint from, to;
    std::vector<std::string> picture;
  };
  const Row rows[] = {
      {"right", {0, 0}, {3, 0}, {"###..", ".....", ".....", "....."}},
      {"left", {3, 1}, {0, 1}, {".....", ".###.", ".....", "....."}},
      {"down", {1, 0}, {1, 3}, {".#...", ".#...", ".#...", "....."}},
      {"up", {2, 3}, {2, 0}, {".....", "..#..", "..#..", "..#.."}},
      {"diagonal", {0, 0}, {3, 3}, {"#....", ".#...", "..#..", "....."}},
      // Halves go to the row farther from the start: pixel 1 lies at 0.5.
      {"shallow", {0, 0}, {4, 2}, {"#....", ".##..", "...#.", "....."}},
      {"shallow back", {4, 2}, {0, 0}, {".#...", "..##.", "....#", "....."}},
      {"steep", {0, 0}, {2, 4}, {"#....", ".#...", ".#...", "..#.."}},
      {"a point", {2, 2}, {2, 2}, {".....", ".....", ".....", "....."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface s(5, 4, kWhite);
    EXPECT_EQ(s.dc.MoveTo(row.from.x, row.from.y), CPoint(0, 0));
    EXPECT_TRUE(s.dc.LineTo(row.to.x, row.to.y));
    EXPECT_TRUE(Matches(s.dc, row.picture, {{'#', kBlack}, {'.', kWhite}}));
    EXPECT_EQ(s.dc.MoveTo(0, 0), row.to);
  }
}

TEST(LineTo, PolylineSegmentsJoinWithoutGapsOrRepeats) {
  Surface s(6, 4, kWhite);
  s.dc.MoveTo(0, 0);
  s.dc.LineTo(3, 0);
  s.dc.LineTo(3, 3);
  s.dc.LineTo(5, 3);
  EXPECT_TRUE(Matches(s.dc, {"####..", "...#..", "...#..", "...##."}, {{'#', kBlack}, {'.', kWhite}}));
}

// The documented walk, computed pixel by pixel without any clipping.
std::set<std::pair<int, int>> Reference(int x0, int y0, int x1, int y1, int width) {
  std::set<std::pair<int, int>> out;
  const long dx = std::labs(long{x1} - x0), dy = std::labs(long{y1} - y0);
  const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const long major = std::max(dx, dy), minor = std::min(dx, dy);
  for (long k = 0; k < major; ++k) {
    const long m = (k * minor + major / 2) / major;
    const long x = dx >= dy ? x0 + sx * k : x0 + sx * m;
    const long y = dx >= dy ? y0 + sy * m : y0 + sy * k;
    for (long c = -(width - 1) / 2; c <= width / 2; ++c) {
      out.insert(dx >= dy ? std::pair<int, int>(x, y + c) : std::pair<int, int>(x + c, y));
    }
  }
  return out;
}

TEST(LineTo, ClippedLinesKeepTheUnclippedPixels) {
  // Segments with ends well outside a small surface, thin and wide.
  constexpr int kW = 20, kH = 16;
  std::uint32_t seed = 7;
  auto next = [&](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  for (int width : {1, 2, 3}) {
    for (int i = 0; i < 1200; ++i) {
      // Half far out, half starting or ending within a few pixels of an edge.
      const int lo = i % 2 ? -40 : -3, hi = i % 2 ? 60 : 23;
      const int x0 = next(lo, hi), y0 = next(lo, hi), x1 = next(lo, hi), y1 = next(lo, hi);
      Surface s(kW, kH, kWhite);
      CPen pen(PS_SOLID, width, kBlack);
      s.dc.SelectObject(&pen);
      s.dc.MoveTo(x0, y0);
      s.dc.LineTo(x1, y1);
      const auto expected = Reference(x0, y0, x1, y1, width);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          ASSERT_TRUE(PixelIs(s.dc, x, y, expected.count({x, y}) ? kBlack : kWhite))
              << "width " << width << ", (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
        }
      }
    }
  }
}

TEST(LineTo, FarCoordinatesAreClippedExactly) {
  constexpr int kW = 8, kH = 8;
  struct Row {
    const char* name;
    CPoint from, to;
    bool (*on)(int x, int y);
  };
  const Row rows[] = {
      {"whole row", {INT_MIN, 3}, {INT_MAX, 3}, [](int, int y) { return y == 3; }},
      {"whole column", {5, INT_MAX}, {5, INT_MIN}, [](int x, int) { return x == 5; }},
      {"corner to corner", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, [](int x, int y) { return x == y; }},
      // Slope 1/2 through the origin: pixel x lies on row (x + 1) / 2.
      {"slope one half", {-2000000000, -1000000000}, {2000000000, 1000000000}, [](int x, int y) { return y == (x + 1) / 2; }},
      {"missing the surface", {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX - 1}, [](int, int) { return false; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface s(kW, kH, kWhite);
    s.dc.MoveTo(row.from.x, row.from.y);
    s.dc.LineTo(row.to.x, row.to.y);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) ASSERT_TRUE(PixelIs(s.dc, x, y, row.on(x, y) ? kBlack : kWhite));
    }
  }
}

TEST(DottedPen, DotsInPenColourGapsInBackgroundColourWhileOpaque) {
  // A red line first, then the dotted grid row over it: gaps take the
  // background colour left by FillSolidRect where opaque, and keep the red
  // where transparent.
  for (int mode : {OPAQUE, TRANSPARENT}) {
    SCOPED_TRACE(mode == OPAQUE ? "opaque" : "transparent");
    Surface s(14, 3, kGrey);
    CPen red(PS_SOLID, 1, kRed);
    CPen dot(PS_DOT, 1, kGrid);
    CPen* stock = s.dc.SelectObject(&red);
    s.dc.MoveTo(0, 1);
    s.dc.LineTo(14, 1);
    s.dc.SelectObject(&dot);
    s.dc.SetBkMode(mode);
    s.dc.MoveTo(0, 1);
    s.dc.LineTo(14, 1);
    s.dc.SelectObject(stock);
    const char* gaps = mode == OPAQUE ? "...---...---.." : "...rrr...rrr..";
    std::string row(gaps);
    for (char& c : row) c = c == '.' ? 'd' : c;
    EXPECT_TRUE(Matches(s.dc, {"--------------", row, "--------------"}, {{'d', kGrid}, {'-', kGrey}, {'r', kRed}}));
  }
}

TEST(DottedPen, PatternRunsDownColumnsAndCarriesAcrossSegments) {
  Surface s(3, 12, kWhite);
  CPen dot(PS_DOT, 1, kBlack);
  s.dc.SelectObject(&dot);
  s.dc.SetBkColor(kRed);
  s.dc.MoveTo(0, 0);
  s.dc.LineTo(0, 12);
  // Two segments: the second starts at count 4, inside a gap.
  s.dc.MoveTo(2, 0);
  s.dc.LineTo(2, 4);
  s.dc.LineTo(2, 12);
  std::vector<std::string> picture;
  for (int y = 0; y < 12; ++y) picture.push_back(y % 6 < 3 ? "#.#" : "r.r");
  EXPECT_TRUE(Matches(s.dc, picture, {{'#', kBlack}, {'.', kWhite}, {'r', kRed}}));
}

TEST(WidePen, WidthTwoCoversTheRowBelowAndTheColumnRight) {
  Surface s(6, 6, kWhite);
  CPen divider(PS_SOLID, 2, kGrid);
  s.dc.SelectObject(&divider);
  s.dc.MoveTo(0, 1);
  s.dc.LineTo(6, 1);  // rows 1 and 2, columns 0 to 5
  s.dc.MoveTo(3, 4);
  s.dc.LineTo(3, 6);  // columns 3 and 4, rows 4 and 5
  EXPECT_TRUE(Matches(s.dc, {"......", "######", "######", "......", "...##.", "...##."},
                      {{'#', kGrid}, {'.', kWhite}}));
}

TEST(Fill, EdgesMixAndBackgroundColour) {
  Surface s(6, 5, kGrey);
  // FillSolidRect leaves its colour as the background colour.
  EXPECT_EQ(s.dc.SetBkColor(kWhite), kGrey);
  s.dc.SetBkColor(kGrey);

  CPen grid(PS_SOLID, 1, kGrid);
  s.dc.SelectObject(&grid);
  s.dc.MoveTo(0, 2);
  s.dc.LineTo(6, 2);

  CBrush band(RGB(100, 150, 255));
  CBrush* stock = s.dc.SelectObject(&band);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(s.dc.SetROP2(R2_MASKPEN), R2_COPYPEN);
  const CRect rect(1, 1, 4, 4);
  s.dc.FillRect(&rect, nullptr);  // the selected brush
  EXPECT_EQ(s.dc.SetROP2(R2_COPYPEN), R2_MASKPEN);
  EXPECT_EQ(s.dc.SelectObject(stock), &band);

  // Left column and top row in, right column and bottom row out; the band
  // is the AND of the band colour with what lies under it.
  EXPECT_TRUE(Matches(s.dc, {"------", "-bbb--", "=ggg==", "-bbb--", "------"},
                      {{'-', kGrey}, {'=', kGrid}, {'b', RGB(96, 144, 240)}, {'g', RGB(64, 128, 200)}}));

  // A pen under the mask mix, and an inverted rectangle that fills nothing.
  s.dc.SetROP2(R2_MASKPEN);
  CPen trace(PS_SOLID, 1, RGB(100, 150, 255));
  s.dc.SelectObject(&trace);
  s.dc.MoveTo(5, 0);
  s.dc.LineTo(5, 5);
  const CRect inverted(4, 4, 1, 1);
  CBrush black(kBlack);
  s.dc.FillRect(&inverted, &black);
  EXPECT_TRUE(Matches(s.dc, {"-----b", "-bbb-b", "=ggg=g", "-bbb-b", "-----b"},
                      {{'-', kGrey}, {'=', kGrid}, {'b', RGB(96, 144, 240)}, {'g', RGB(64, 128, 200)}}));

  // FillSolidRect ignores the mix and clips to the surface.
  s.dc.FillSolidRect(4, 3, 100, 100, kRed);
  EXPECT_TRUE(PixelIs(s.dc, 5, 4, kRed));
  EXPECT_TRUE(PixelIs(s.dc, 3, 4, kGrey));
  EXPECT_EQ(s.dc.GetPixel(6, 4), CLR_INVALID);
}

TEST(BitBlt, CopiesExactlyAndClipsToBothSurfaces) {
  Surface src(5, 4, kWhite);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) src.dc.FillSolidRect(x, y, 1, 1, RGB(x * 50, y * 60, 7));
  }
  Surface dst(6, 6, kBlack);
  // Source block (1, 1)-(6, 5) sticks out of the source; its copy at (3, 2)
  // sticks out of the destination.
  EXPECT_TRUE(dst.dc.BitBlt(3, 2, 5, 4, &src.dc, 1, 1, SRCCOPY));
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const int sx = x - 3 + 1, sy = y - 2 + 1;
      const bool copied = x >= 3 && y >= 2 && sx < 5 && sy < 4;
      ASSERT_TRUE(PixelIs(dst.dc, x, y, copied ? RGB(sx * 50, sy * 60, 7) : kBlack));
    }
  }
  // Within one surface, overlapping: a shift down by one row.
  EXPECT_TRUE(src.dc.BitBlt(0, 1, 5, 3, &src.dc, 0, 0, SRCCOPY));
  for (int y = 1; y < 4; ++y) ASSERT_TRUE(PixelIs(src.dc, 2, y, RGB(100, (y - 1) * 60, 7)));
  EXPECT_THROW(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00EE0086), std::invalid_argument);
}

TEST(SelectObject, ReturnsTheReplacedObjectAndStockObjectsDraw) {
  Surface s(4, 2, kWhite);
  CPen red(PS_SOLID, 1, kRed);
  CPen* stock = s.dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(s.dc.SelectObject(&red), &red);  // selecting it again changes nothing
  EXPECT_EQ(s.dc.SelectObject(stock), &red);
  s.dc.MoveTo(0, 0);
  s.dc.LineTo(4, 0);  // the stock pen: solid black, width 1
  EXPECT_TRUE(Matches(s.dc, {"####", "...."}, {{'#', kBlack}, {'.', kWhite}}));

  CPen empty;
  EXPECT_EQ(s.dc.SelectObject(&empty), nullptr);
  EXPECT_EQ(s.dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);

  CFont font;
  ASSERT_TRUE(font.CreatePointFont(100, L"Arial"));
  CFont* stockFont = s.dc.SelectObject(&font);
  ASSERT_NE(stockFont, nullptr);
  EXPECT_EQ(stockFont->CharacterHeight(), kDefaultFontPixels);
  EXPECT_EQ(s.dc.SelectObject(stockFont), &font);

  CBrush brush(kRed);
  CBrush* stockBrush = s.dc.SelectObject(&brush);
  const CRect all(0, 0, 4, 2);
  s.dc.FillRect(&all, nullptr);
  EXPECT_TRUE(PixelIs(s.dc, 0, 0, kRed));
  s.dc.FillRect(&all, stockBrush);  // the stock brush is white
  EXPECT_TRUE(PixelIs(s.dc, 0, 0, kWhite));
  EXPECT_EQ(s.dc.SelectObject(stockBrush), &brush);

  // A new surface holds a 1 x 1 stock bitmap; a bitmap goes into one
  // surface at a time.
  CDC other;
  other.CreateCompatibleDC(&s.dc);
  EXPECT_EQ(other.SelectObject(&s.bitmap), nullptr);
  CBitmap mine;
  mine.CreateCompatibleBitmap(&other, 2, 2);
  CBitmap* stockBitmap = other.SelectObject(&mine);
  ASSERT_NE(stockBitmap, nullptr);
  EXPECT_EQ(stockBitmap->GetSize(), CSize(1, 1));
  EXPECT_EQ(other.SelectObject(stockBitmap), &mine);
}

TEST(Objects, DestroyedWhileSelectedFallBackToStockAndDeleteObjectRefuses) {
  Surface s(4, 1, kWhite);
  CPen* stock = nullptr;
  {
    CPen red(PS_SOLID, 1, kRed);
    stock = s.dc.SelectObject(&red);
    EXPECT_FALSE(red.DeleteObject());  // selected: refused
    EXPECT_TRUE(red.IsCreated());
  }
  EXPECT_FALSE(stock->DeleteObject());  // a stock object is never deleted
  s.dc.MoveTo(0, 0);
  s.dc.LineTo(4, 0);
  EXPECT_TRUE(Matches(s.dc, {"####"}, {{'#', kBlack}}));
  CPen blue(PS_SOLID, 1, RGB(0, 0, 200));
  EXPECT_EQ(s.dc.SelectObject(&blue), stock);
  s.dc.SelectObject(stock);
  EXPECT_TRUE(blue.DeleteObject());
  EXPECT_FALSE(blue.IsCreated());
  EXPECT_TRUE(blue.CreatePen(PS_DOT, 1, kRed));  // and it can be made again

  // A bitmap destroyed while selected leaves the 1 x 1 stock bitmap.
  auto bitmap = std::make_unique<CBitmap>();
  ASSERT_TRUE(bitmap->CreateCompatibleBitmap(&s.dc, 3, 3));
  s.dc.SelectObject(bitmap.get());
  bitmap.reset();
  EXPECT_NE(s.dc.GetPixel(0, 0), CLR_INVALID);
  EXPECT_EQ(s.dc.GetPixel(1, 0), CLR_INVALID);
}

// What a paint pass holds when an exception leaves it, in either order of
// declaration: everything is released and nothing dangles (the sanitizer
// build checks the memory side).
TEST(Objects, AnExceptionLeavingAPaintReleasesEverything) {
  auto objectsAfterSurface = [] {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&mem, 50, 40);
    mem.SelectObject(&bitmap);
    CPen pen(PS_DOT, 1, kGrid);
    mem.SelectObject(&pen);
    CFont font;
    font.CreatePointFont(100, L"Arial");
    mem.SelectObject(&font);
    CPen bad(PS_SOLID, -1, kRed);
  };
  auto objectsBeforeSurface = [] {
    CBitmap bitmap;
    CPen pen(PS_SOLID, 2, kGrid);
    CBrush brush(kRed);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&mem, 50, 40);
    mem.SelectObject(&bitmap);
    mem.SelectObject(&pen);
    mem.SelectObject(&brush);
    CBrush bad(0x01000000);
  };
  EXPECT_THROW(objectsAfterSurface(), CResourceException);
  EXPECT_THROW(objectsBeforeSurface(), CResourceException);

  // A surface's stock object selected into another surface outlives neither.
  CDC a, b;
  a.CreateCompatibleDC(nullptr);
  b.CreateCompatibleDC(nullptr);
  CPen red(PS_SOLID, 1, kRed);
  CPen* stockOfA = a.SelectObject(&red);
  CPen* stockOfB = b.SelectObject(stockOfA);
  a.DeleteDC();
  EXPECT_EQ(b.SelectObject(&red), stockOfB);  // b fell back to its own stock pen
  EXPECT_EQ(b.SelectObject(stockOfB), &red);
}

TEST(Objects, WhenPensAndBrushesCannotBeMade) {
  struct Row {
    int style, width;
    COLORREF color;
    bool made;
  };
  const Row rows[] = {
      {PS_SOLID, 0, kRed, true},  {PS_DOT, 1, kRed, true},       {PS_SOLID, CPen::kMaxWidth, kRed, true},
      {PS_SOLID, -1, kRed, false}, {PS_SOLID, CPen::kMaxWidth + 1, kRed, false}, {1, 1, kRed, false},
      {PS_SOLID, 1, 0x01000000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "style " << row.style << ", width " << row.width);
    CPen pen;
    EXPECT_EQ(pen.CreatePen(row.style, row.width, row.color), row.made ? TRUE : FALSE);
    if (row.made) {
      EXPECT_NO_THROW(CPen(row.style, row.width, row.color));
    } else {
      EXPECT_THROW(CPen(row.style, row.width, row.color), CResourceException);
    }
  }
  CBrush brush;
  EXPECT_FALSE(brush.CreateSolidBrush(0xFF000000));
  EXPECT_THROW(CBrush{0x02000000}, CResourceException);
  CPen made(PS_SOLID, 1, kRed);
  EXPECT_THROW(made.CreatePen(PS_SOLID, 1, kRed), std::logic_error);
}

// Large surfaces reuse the storage of the one released before them; whatever
// that one held, a new surface starts all black, and large storage starts
// on a huge-page boundary.
TEST(Bitmap, EveryNewSurfaceStartsBlackWhateverWentBefore) {
  struct Size {
    int width, height;
  };
  // Heap, just under and at 1 MiB, a window, a smaller one that fits the
  // kept block, a larger one that does not, a far smaller one it would
  // waste, and a window again.
  const Size sizes[] = {{3, 2},    {511, 512},  {512, 512}, {1000, 600}, {700, 400},
                        {1600, 1200}, {600, 500}, {16, 16},  {1000, 600}};
  for (const Size& size : sizes) {
    raster::RasterSurface surface(size.width, size.height);
    const std::size_t n = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const raster::Pixel* bits = surface.Bits();
    EXPECT_TRUE(std::all_of(bits, bits + n, [](raster::Pixel p) { return p == raster::kOpaque; }))
        << size.width << "x" << size.height;
    if (n * sizeof(raster::Pixel) >= (std::size_t{1} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bits) % (std::uintptr_t{2} << 20), 0u) << size.width << "x" << size.height;
    }
    surface.FillRect(0, 0, size.width, size.height, 0xFFFFFFFFu, raster::Mix::Copy);
    ASSERT_EQ(surface.At(size.width - 1, size.height - 1), 0xFFFFFFFFu);
  }
}

TEST(Bitmap, TooLargeIsReportedAsOutOfMemoryAndEmptyDrawsNothing) {
  ScopedScriptedSeam scripted;
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  for (CSize size : {CSize(INT_MAX, INT_MAX), CSize(20000, 20000)}) {
    CBitmap huge;
    EXPECT_FALSE(AfxRunCommandHandler([&] { huge.CreateCompatibleBitmap(&mem, size.cx, size.cy); }));
    EXPECT_FALSE(huge.IsCreated());
  }
  EXPECT_EQ(scripted.seam.MessageTexts(), (std::vector<CString>{L"Out of memory.", L"Out of memory."}));

  CBitmap negative, empty;
  EXPECT_FALSE(negative.CreateCompatibleBitmap(&mem, -1, 10));
  EXPECT_FALSE(negative.CreateCompatibleBitmap(nullptr, 10, 10));
  ASSERT_TRUE(empty.CreateCompatibleBitmap(&mem, 0, 600));  // a minimised window
  EXPECT_EQ(empty.GetSize(), CSize(0, 600));
  mem.SelectObject(&empty);
  mem.FillSolidRect(0, 0, 0, 600, kGrey);
  mem.MoveTo(0, 0);
  mem.LineTo(1000, 600);
  EXPECT_EQ(mem.GetPixel(0, 0), CLR_INVALID);
}

TEST(Surface, CallsThatCannotBeServedFailLoudly) {
  CDC none;
  EXPECT_THROW(none.LineTo(1, 1), std::logic_error);
  EXPECT_THROW(none.GetDeviceCaps(LOGPIXELSY), std::logic_error);
  CPen pen(PS_SOLID, 1, kRed);
  EXPECT_THROW(none.SelectObject(&pen), std::logic_error);

  Surface s(2, 2, kWhite);
  EXPECT_THROW(s.dc.SetROP2(7), std::invalid_argument);
  EXPECT_THROW(s.dc.SetTextColor(0x01000000), std::invalid_argument);
  EXPECT_THROW(s.dc.GetDeviceCaps(8), std::invalid_argument);
  EXPECT_EQ(s.dc.SetBkMode(3), 0);
  EXPECT_THROW(s.dc.CreateCompatibleDC(nullptr), std::logic_error);
  EXPECT_TRUE(s.dc.DeleteDC());
  EXPECT_THROW(s.dc.LineTo(1, 1), std::logic_error);
  EXPECT_FALSE(s.dc.DeleteDC());
}

}  // namespace

// A memory surface at scale r, read in its device pixels.
struct ScaledSurface {
  CDC dc;
  CBitmap bitmap;
  ScaledSurface(double r, int width, int height, COLORREF fill) {
    SetHeadlessScale(r);
    dc.CreateCompatibleDC(nullptr);
    SetHeadlessScale(1.0);
    bitmap.CreateCompatibleBitmap(&dc, width, height);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
  }
  BitmapPixels Pixels() const { return PixelsOf(bitmap); }
  COLORREF At(int x, int y) const {
    const BitmapPixels p = Pixels();
    return raster::ToColorRef(p.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)]);
  }
  // The first and last device column of row y in colour c, or (-1, -1).
  std::pair<int, int> Run(int y, COLORREF c) const {
    int first = -1, last = -1;
    for (int x = 0; x < Pixels().width; ++x) {
      if (At(x, y) != c) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }
  std::pair<int, int> RunDown(int x, COLORREF c) const {
    int first = -1, last = -1;
    for (int y = 0; y < Pixels().height; ++y) {
      if (At(x, y) != c) continue;
      if (first < 0) first = y;
      last = y;
    }
    return {first, last};
  }
};

TEST(Scale, FillsLinesAndCopiesLandOnTheDevicePixelsOfTheirLogicalEdges) {
  struct Row {
    double r;
    CSize device;                  // of a 7 x 4 logical bitmap
    std::pair<int, int> red, black;  // columns of fills 0 .. 3 and 3 .. 5 on row 0
    int fillBottom;                // last device row of the fills (logical rows 0 .. 1)
    std::pair<int, int> lineX, lineRows;  // a pen of width 1 from (1, 3) to (5, 3)
    std::pair<int, int> wideRows;  // a pen of width 2 down column 6: its columns
    std::pair<int, int> copied;    // columns of the red block copied to x = 4 of a second surface
    // ... and copied to x = -1: -1 lands on floor(-r + 1/2), so at 1.5 the
    // block starts at device -1 (not -2) and at 2.5 at -2 (not -3).
    std::pair<int, int> copiedLeft;
  };
  const Row rows[] = {
      {1.0, {7, 4}, {0, 2}, {3, 4}, 1, {1, 4}, {3, 3}, {6, 7}, {4, 6}, {0, 1}},
      {1.5, {11, 6}, {0, 4}, {5, 7}, 2, {2, 7}, {5, 5}, {9, 11}, {6, 10}, {0, 3}},
      {2.0, {14, 8}, {0, 5}, {6, 9}, 3, {2, 9}, {6, 7}, {12, 15}, {8, 13}, {0, 3}},
      {2.5, {18, 10}, {0, 7}, {8, 12}, 4, {3, 12}, {8, 9}, {15, 19}, {10, 17}, {0, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r);
    ScaledSurface s(row.r, 7, 4, kWhite);
    EXPECT_EQ(s.bitmap.GetSize(), CSize(7, 4));
    EXPECT_EQ(CSize(s.Pixels().width, s.Pixels().height), row.device);
    s.dc.FillSolidRect(0, 0, 3, 2, kRed);
    s.dc.FillSolidRect(3, 0, 2, 2, kBlack);
    // The two fills meet with no gap and no overlap, on every row they fill.
    for (int y = 0; y <= row.fillBottom; ++y) {
      EXPECT_EQ(s.Run(y, kRed), row.red);
      EXPECT_EQ(s.Run(y, kBlack), row.black);
    }
    EXPECT_EQ(s.Run(row.fillBottom + 1, kRed), std::make_pair(-1, -1));

    CPen grid(PS_SOLID, 1, kGrid);
    CPen wide(PS_SOLID, 2, kGrid);
    s.dc.SelectObject(&grid);
    s.dc.MoveTo(1, 3);
    s.dc.LineTo(5, 3);
    EXPECT_EQ(s.Run(row.lineRows.first, kGrid), row.lineX);
    EXPECT_EQ(s.RunDown(row.lineX.first, kGrid), row.lineRows);
    s.dc.SelectObject(&wide);
    s.dc.MoveTo(6, 0);
    s.dc.LineTo(6, 2);
    EXPECT_EQ(s.Run(0, kGrid), std::make_pair(row.wideRows.first, std::min(row.wideRows.second, row.device.cx - 1)));

    ScaledSurface copy(row.r, 7, 4, kWhite);
    copy.dc.BitBlt(4, 0, 3, 2, &s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(copy.Run(0, kRed), std::make_pair(row.copied.first, std::min(row.copied.second, row.device.cx - 1)));
    ScaledSurface left(row.r, 7, 4, kWhite);
    left.dc.BitBlt(-1, 0, 3, 2, &s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(left.Run(0, kRed), row.copiedLeft);
    s.dc.SelectObject(static_cast<CPen*>(nullptr));
  }
}

TEST(Scale, TheDottedPatternLengthensWithThePen) {
  struct Row {
    double r;
    int dot;  // device pixels in each dot and each gap
    int width;  // device rows the dotted row covers
  };
  const Row rows[] = {{1.0, 3, 1}, {1.5, 6, 2}, {2.0, 6, 2}, {3.0, 9, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r);
    ScaledSurface s(row.r, 40, 3, kGrey);
    CPen dot(PS_DOT, 1, kGrid);
    s.dc.SelectObject(&dot);
    s.dc.MoveTo(0, 1);
    s.dc.LineTo(40, 1);
    const int top = s.RunDown(0, kGrid).first;
    EXPECT_EQ(s.RunDown(0, kGrid).second - top + 1, row.width);
    const int end = s.Pixels().width;
    for (int x = 0; x < end; ++x) {
      const bool on = x % (2 * row.dot) < row.dot;
      ASSERT_EQ(s.At(x, top), on ? kGrid : kGrey) << "column " << x;
    }
  }
}

TEST(Scale, LinesOneLogicalPixelApartMeetWithoutGapsAtAnyScale) {
  for (double r : {1.0, 1.3, 1.5, 2.0, 2.6, 8.04}) {
    SCOPED_TRACE(r);
    ScaledSurface s(r, 24, 24, kWhite);
    CPen pen(PS_SOLID, 1, kBlack);
    s.dc.SelectObject(&pen);
    for (int i = 0; i < 20; ++i) {
      s.dc.MoveTo(i, 0);  // columns 0 .. 19, rows 0 .. 1
      s.dc.LineTo(i, 2);
      s.dc.MoveTo(0, 4 + i);  // rows 4 .. 23, columns 0 .. 1
      s.dc.LineTo(2, 4 + i);
    }
    // Every device column of the logical columns is covered, and the last
    // line reaches at most one pixel past them (a line is round(r) wide).
    const int end = gdiscale::ToDevice(20, r);
    for (int x = 0; x < end; ++x) ASSERT_EQ(s.At(x, 0), kBlack) << "column " << x;
    EXPECT_LE(s.Run(0, kBlack).second, end);
    for (int y = gdiscale::ToDevice(4, r); y < s.Pixels().height; ++y) ASSERT_EQ(s.At(0, y), kBlack) << "row " << y;
    s.dc.SelectObject(static_cast<CPen*>(nullptr));
  }
}
