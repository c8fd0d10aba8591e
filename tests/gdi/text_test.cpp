// Text drawn by our glyph code into a memory surface: the cells and
// advances, placement, colour and coverage, font sizes, fallback faces and
// DrawText's lines. No Qt and no application: the binary links none.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <optional>
#include <functional>
#include <string>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_answers.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/glyph_cache.h"
#include "platform/gdi/headless.h"
#include "platform/gdi/text.h"
#include "tests/support/pixels.h"

namespace {

using pixels::Box;
using pixels::Ink;
using pixels::PixelIs;
using pixels::SamePixels;
using pixels::Surface;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(240, 240, 240);
constexpr COLORREF kText = RGB(100, 100, 100);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);

const wchar_t* const kPrompt = L"请打开WAV文件 (Ctrl+O)\n支持单声道和立体声16位PCM格式";

// A font of the given pixel height selected into a surface, through a
// reference surface of 72 dpi, where tenths of a point are tenths of a pixel.
struct PixelFont {
  CFont font;
  PixelFont(Surface& s, const wchar_t* face, int pixels) {
    SetHeadlessScreenDpi(72);
    CDC reference;
    reference.CreateCompatibleDC(nullptr);
    SetHeadlessScreenDpi(0);
    font.CreatePointFont(pixels * 10, face, &reference);
    s.dc.SelectObject(&font);
  }
};

TEST(Text, PointFontsGetRoundedPixelHeightsFromTheSurfaceResolution) {
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  EXPECT_EQ(screen.GetDeviceCaps(LOGPIXELSY), 96);

  struct Row {
    int dpi, tenths, pixels;  // pixels 0: cannot be made
  };
  const Row rows[] = {
      {96, 120, 16}, {96, 100, 13},  // the prompt and the captions
      {120, 100, 17},                // 16.67: rounded, not truncated
      {120, 9, 2},                   // 1.5: halves away from zero
      {192, 120, 32}, {96, 3, 0},    {96, 0, 0}, {96, -120, 0}, {96, 10000000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.tenths << " tenths at " << row.dpi << " dpi");
    SetHeadlessScreenDpi(row.dpi);
    CDC target;
    target.CreateCompatibleDC(nullptr);
    SetHeadlessScreenDpi(0);
    ASSERT_EQ(target.GetDeviceCaps(LOGPIXELSY), row.dpi);
    CFont font;
    EXPECT_EQ(font.CreatePointFont(row.tenths, L"Arial", &target), row.pixels ? TRUE : FALSE);
    EXPECT_EQ(font.CharacterHeight(), row.pixels);
  }
  // Without a reference surface: the screen's resolution.
  CFont prompt, caption;
  ASSERT_TRUE(prompt.CreatePointFont(120, L"Arial"));
  ASSERT_TRUE(caption.CreatePointFont(100, L"Arial"));
  EXPECT_EQ(prompt.CharacterHeight(), 16);
  EXPECT_EQ(caption.CharacterHeight(), 13);
}

TEST(Text, AResolutionGivenExplicitlyWinsOverTheScreensAndBothOver96) {
  auto promptPixels = [] {
    CFont font;
    font.CreatePointFont(120, L"Arial");
    return font.CharacterHeight();
  };
  EXPECT_EQ(text::ScreenLogPixelsY(), 96);
  text::SetPrimaryScreenLogPixelsY(144);  // what the window layer reports at start-up
  EXPECT_EQ(promptPixels(), 24);
  SetHeadlessScreenDpi(192);
  EXPECT_EQ(promptPixels(), 32);
  text::SetPrimaryScreenLogPixelsY(120);  // a screen reported later does not override it
  EXPECT_EQ(promptPixels(), 32);
  SetHeadlessScreenDpi(0);
  EXPECT_EQ(promptPixels(), 20);
  text::SetPrimaryScreenLogPixelsY(0);
  EXPECT_EQ(promptPixels(), 16);
}

TEST(Text, CellsAndAdvancesKeepTheirPixelValues) {
  // Cell heights are the face's ascent + descent, each rounded; widths the
  // advances summed with the face's kerning, then rounded. These are the
  // values the labels, captions and prompt have always been laid out with.
  struct Row {
    const wchar_t* face;
    int pixels;
    const wchar_t* line;
    int width, height;
  };
  const Row rows[] = {
      // Time and amplitude labels in the default font: digits are of one width.
      {L"Arial", 14, L"0:00", 27, 16},
      {L"Arial", 14, L"1:23", 27, 16},
      {L"Arial", 14, L"10:00", 35, 16},
      {L"Arial", 14, L"-0.5", 24, 16},
      {L"Arial", 14, L"0.5", 19, 16},
      // Channel captions at 96, 120, 144 and 192 dpi.
      {L"Arial", 13, L"Left (L)", 41, 15},
      {L"Arial", 13, L"Right (R)", 52, 15},
      {L"Arial", 17, L"Right (R)", 68, 19},
      {L"Arial", 20, L"Right (R)", 80, 22},
      {L"Arial", 27, L"Right (R)", 108, 30},
      // Kerned pairs: 19, 32 and 19 pixels without kerning.
      {L"Arial", 14, L"AV", 18, 16},
      {L"Arial", 14, L"WAV", 30, 16},
      {L"Arial", 16, L"To", 17, 17},
      // Advances and kerning that sum to a half pixel: 42.5 and 47.5.
      {L"Arial", 15, L"AVATo", 43, 17},
      {L"Arial", 17, L"AWAY", 48, 19},
      // Chinese from the fallback face, 16 pixels each, in the cell of Arial.
      {L"Arial", 16, L"请打开WAV文件 (Ctrl+O)", 176, 17},
      {L"Arial", 16, L"支持单声道和立体声16位PCM格式", 245, 17},
      {L"Arial", 32, L"请打开WAV文件 (Ctrl+O)", 353, 36},
      {L"Arial", 16, L"已加载: 立体声道", 121, 17},
      // Other faces have cells of their own.
      {L"WenQuanYi Micro Hei", 16, L"已加载", 48, 19},
      {L"WenQuanYi Micro Hei", 28, L"", 0, 33},
      {L"DejaVu Sans", 14, L"0:00", 31, 16},
      {L"Arial", 24, L"", 0, 27},
      {L"Arial", 100, L"", 0, 112},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.face << " " << row.pixels << " \"" << row.line << "\"");
    const SIZE size = text::MeasureLine(FontSpec{row.face, row.pixels}, row.line);
    EXPECT_EQ(size.cx, row.width);
    EXPECT_EQ(size.cy, row.height);
  }
}

TEST(Text, GlyphsStandOnTheBaselineOneAscentBelowTheTopOfTheCell) {
  struct Row {
    const wchar_t* face;
    int pixels, ascent;
  };
  for (const Row& row : {Row{L"Arial", 14, 13}, Row{L"Arial", 16, 14}, Row{L"Arial", 27, 24},
                         Row{L"WenQuanYi Micro Hei", 16, 15}, Row{L"DejaVu Sans", 20, 19}}) {
    SCOPED_TRACE(testing::Message() << row.face << " " << row.pixels);
    Surface s(120, 60, kWhite);
    PixelFont font(s, row.face, row.pixels);
    s.dc.TextOut(4, 7, L"HELT");
    EXPECT_EQ(Ink(s.dc, 120, 60, kWhite).bottom, 7 + row.ascent - 1);
  }
}

TEST(Text, GlyphPixelsKeepTheirCoverage) {
  // Black on white, each pixel's darkness is its coverage. These figures are
  // the ones these lines had when Qt's font engine drew the program's text;
  // hinting, quarter-pixel pen positions, kerning and the fallback face all
  // show in them.
  struct Row {
    const wchar_t* face;
    int pixels;
    const wchar_t* line;
    Box ink;
    int inked, solid;  // pixels with any coverage, with full coverage
    long coverage;     // summed, 255 a pixel
  };
  const Row rows[] = {
      {L"Arial", 14, L"1:23", {4, 7, 29, 16}, 144, 12, 18906},
      {L"Arial", 14, L"-0.5", {3, 7, 26, 16}, 113, 4, 15574},
      {L"Arial", 13, L"Right (R)", {4, 7, 53, 18}, 284, 3, 40086},
      {L"Arial", 27, L"Left (L)", {5, 8, 86, 33}, 649, 228, 117761},
      {L"Arial", 16, L"请打开WAV文件 (Ctrl+O)", {3, 5, 178, 20}, 1197, 133, 168558},
      {L"Arial", 16, L"AVATo", {3, 6, 47, 17}, 297, 40, 43093},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.face << " " << row.pixels << " \"" << row.line << "\"");
    Surface s(400, 60, kWhite);
    PixelFont font(s, row.face, row.pixels);
    s.dc.SetTextColor(kBlack);
    s.dc.SetBkMode(TRANSPARENT);
    s.dc.TextOut(3, 4, row.line);
    const Box ink = Ink(s.dc, 400, 60, kWhite);
    EXPECT_EQ(ink.left, row.ink.left);
    EXPECT_EQ(ink.top, row.ink.top);
    EXPECT_EQ(ink.right, row.ink.right);
    EXPECT_EQ(ink.bottom, row.ink.bottom);
    int inked = 0, solid = 0;
    long coverage = 0;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 400; ++x) {
        const int a = 255 - GetRValue(s.dc.GetPixel(x, y));
        inked += a > 0;
        solid += a == 255;
        coverage += a;
      }
    }
    EXPECT_EQ(inked, row.inked);
    EXPECT_EQ(solid, row.solid);
    EXPECT_EQ(coverage, row.coverage);
  }
}

TEST(Text, GlyphsAreDrawnAtTheFontsPixelSizeInLiberationSansForArial) {
  // The ink of "H" is its cap height, about 0.72 of the character height
  // in this face: 11 to 12 rows at 16 pixels, 9 to 10 at 13.
  struct Row {
    int tenths, capMin, capMax;
  };
  for (const Row& row : {Row{120, 11, 12}, Row{100, 9, 10}}) {
    SCOPED_TRACE(row.tenths);
    Surface s(40, 40, kWhite);
    CFont font;
    font.CreatePointFont(row.tenths, L"Arial");
    s.dc.SelectObject(&font);
    s.dc.TextOut(5, 5, L"H");
    const Box ink = Ink(s.dc, 40, 40, kWhite);
    EXPECT_GE(ink.height(), row.capMin);
    EXPECT_LE(ink.height(), row.capMax);
  }

  auto draw = [](Surface& s, const wchar_t* face) {
    CFont font;
    font.CreatePointFont(120, face);
    CFont* old = s.dc.SelectObject(&font);
    s.dc.TextOut(2, 2, L"Left (R) 0:30 -0.5");
    s.dc.SelectObject(old);
  };
  Surface arial(160, 24, kWhite), liberation(160, 24, kWhite), dejavu(160, 24, kWhite);
  draw(arial, L"Arial");
  draw(liberation, L"Liberation Sans");
  draw(dejavu, L"DejaVu Sans");
  EXPECT_TRUE(SamePixels(arial.dc, liberation.dc, 160, 24));
  EXPECT_FALSE(SamePixels(arial.dc, dejavu.dc, 160, 24));
}

TEST(Text, TextOutPutsTheCellsTopLeftAtTheGivenPointInTheTextColour) {
  // The default font (no font selected, as the axis labels draw): ascent
  // 13, "ELT" 25 pixels wide.
  Surface s(60, 50, kWhite);
  s.dc.SetBkMode(TRANSPARENT);
  EXPECT_EQ(s.dc.SetTextColor(kRed), RGB(0, 0, 0));
  s.dc.TextOut(10, 12, L"ELT");
  const Box ink = Ink(s.dc, 60, 50, kWhite);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 10);
  EXPECT_GT(ink.top, 12);            // the caps lie below the top of the cell
  EXPECT_EQ(ink.bottom, 12 + 13 - 1);  // standing on the baseline
  EXPECT_LT(ink.right, 10 + 25);
  // The bars are solid text colour.
  bool solid = false;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) solid = solid || s.dc.GetPixel(x, y) == kRed;
  }
  EXPECT_TRUE(solid) << "no pixel in the text colour";

  // Moving the point moves the picture, pixel for pixel.
  Surface moved(60, 50, kWhite);
  moved.dc.SetBkMode(TRANSPARENT);
  moved.dc.SetTextColor(kRed);
  moved.dc.TextOut(17, 20, L"ELT");
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_TRUE(PixelIs(moved.dc, x + 7, y + 8, s.dc.GetPixel(x, y)));
  }
}

TEST(Text, EdgesMixTheTextColourWithWhatLiesUnderneath) {
  // Black on white shows each pixel's coverage a as 255 - a; in any other
  // colour over any background each component is then
  // colour x a / 255 + background x (255 - a) / 255, each term rounded.
  constexpr int kW = 70, kH = 24;
  Surface coverage(kW, kH, kWhite);
  coverage.dc.SetBkMode(TRANSPARENT);
  coverage.dc.TextOut(2, 3, L"Right (R) 0:30");
  auto term = [](int value, int weight) { return (value * weight + 127) / 255; };
  int partial = 0;
  for (auto [ink, under] : {std::pair{kText, kGrey}, {kRed, kGreen}, {RGB(250, 240, 5), RGB(10, 20, 30)}}) {
    Surface s(kW, kH, under);
    s.dc.SetBkMode(TRANSPARENT);
    s.dc.SetTextColor(ink);
    s.dc.TextOut(2, 3, L"Right (R) 0:30");
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const int a = 255 - GetRValue(coverage.dc.GetPixel(x, y));
        partial += a > 0 && a < 255;
        const COLORREF expected =
            RGB(term(GetRValue(ink), a) + term(GetRValue(under), 255 - a),
                term(GetGValue(ink), a) + term(GetGValue(under), 255 - a),
                term(GetBValue(ink), a) + term(GetBValue(under), 255 - a));
        ASSERT_TRUE(PixelIs(s.dc, x, y, expected));
      }
    }
  }
  EXPECT_GT(partial, 3 * 40) << "the glyphs should be antialiased";
}

TEST(Text, OpaqueTextFillsItsCellWithTheBackgroundColour) {
  // The default font's cell is 16 rows high; "0:30" is 27 pixels wide.
  Surface s(60, 40, kWhite);
  s.dc.SetBkColor(kGreen);
  s.dc.TextOut(10, 5, L"0:30");
  const int right = 10 + 27 - 1, bottom = 5 + 16 - 1;
  for (auto [x, y] : {std::pair{10, 5}, {right, 5}, {10, bottom}, {right, bottom}}) {
    EXPECT_TRUE(PixelIs(s.dc, x, y, kGreen));
  }
  for (auto [x, y] : {std::pair{9, 5}, {right + 1, 5}, {10, 4}, {10, bottom + 1}}) {
    EXPECT_TRUE(PixelIs(s.dc, x, y, kWhite));
  }
  // GetTextExtent measures that cell.
  const CSize extent = s.dc.GetTextExtent(L"0:30");
  EXPECT_EQ(extent.cx, 27);
  EXPECT_EQ(extent.cy, 16);
  EXPECT_EQ(s.dc.GetTextExtent(L"0:00"), CSize(27, 16));
}

TEST(Text, DrawTextCentresEachLineFromTheTopOfTheRectangle) {
  constexpr int kW = 400, kH = 60;
  constexpr int kLineHeight = 17;  // Arial at 16 pixels
  auto setUp = [](Surface& s, CFont& font) {
    s.dc.SetTextColor(kText);
    s.dc.SetBkMode(TRANSPARENT);
    font.CreatePointFont(120, L"Arial");
    s.dc.SelectObject(&font);
  };
  const wchar_t* first = L"请打开WAV文件 (Ctrl+O)";
  const wchar_t* second = L"支持单声道和立体声16位PCM格式";
  auto centred = [&](Surface& s, const wchar_t* line) { return (kW - s.dc.GetTextExtent(line).cx) / 2; };

  // DT_VCENTER does nothing without DT_SINGLELINE: line one at the top,
  // line two one line height below, each centred on its own.
  {
    Surface drawn(kW, kH, kGrey), expected(kW, kH, kGrey);
    CFont f1, f2;
    setUp(drawn, f1);
    setUp(expected, f2);
    CRect rect(0, 0, kW, kH);
    EXPECT_EQ(drawn.dc.DrawText(kPrompt, &rect, DT_CENTER | DT_VCENTER), 2 * kLineHeight);
    EXPECT_EQ(centred(expected, first), (kW - 176) / 2);
    expected.dc.TextOut(centred(expected, first), 0, first);
    expected.dc.TextOut(centred(expected, second), kLineHeight, second);
    EXPECT_TRUE(SamePixels(drawn.dc, expected.dc, kW, kH));
    const Box ink = Ink(drawn.dc, kW, kH, kGrey);
    EXPECT_LT(ink.top, 4);
    EXPECT_GT(ink.bottom, kLineHeight);
    EXPECT_LT(ink.bottom, 2 * kLineHeight);
  }
  // DT_SINGLELINE | DT_VCENTER: one line, centred both ways.
  {
    Surface drawn(kW, kH, kGrey), expected(kW, kH, kGrey);
    CFont f1, f2;
    setUp(drawn, f1);
    setUp(expected, f2);
    CRect rect(0, 0, kW, kH);
    drawn.dc.DrawText(L"Ctrl+O", &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    expected.dc.TextOut(centred(expected, L"Ctrl+O"), (kH - kLineHeight) / 2, L"Ctrl+O");
    EXPECT_TRUE(SamePixels(drawn.dc, expected.dc, kW, kH));
    EXPECT_THROW(drawn.dc.DrawText(L"x", &rect, 0x0100 /* no clipping */), std::invalid_argument);
  }
}

TEST(Text, DrawTextClipsGlyphsAndBackgroundToTheRectangle) {
  // The same lines from the same corner, once in the whole surface and once
  // in a rectangle that cuts through glyphs and cells: inside it the pixels
  // agree, outside it nothing is drawn.
  constexpr int kW = 300, kH = 50;
  const CRect clip(7, 5, 101, 26);
  Surface whole(kW, kH, kGrey), clipped(kW, kH, kGrey);
  for (Surface* s : {&whole, &clipped}) {
    s->dc.SetTextColor(kText);
    s->dc.SetBkColor(kGreen);
  }
  CRect all(7, 5, kW, kH), part = clip;
  whole.dc.DrawText(kPrompt, &all, 0);
  clipped.dc.DrawText(kPrompt, &part, 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
      const COLORREF expected = inside ? whole.dc.GetPixel(x, y) : kGrey;
      ASSERT_TRUE(PixelIs(clipped.dc, x, y, expected));
    }
  }
}

TEST(Text, FarCoordinatesAreLaidOutWithoutOverflow) {
  // Lines anywhere in the coordinate range: those outside draw nothing.
  Surface s(40, 30, kWhite);
  const int far[][2] = {{INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX}, {INT_MIN, INT_MIN},
                        {-200, 0},   {0, -40},     {40, 0},      {0, 30}};
  for (const auto& at : far) s.dc.TextOut(at[0], at[1], L"0:00 (L) 已加载");
  // Lines one height apart from a top near the end of the range, whose
  // later tops lie beyond it.
  CRect low(0, INT_MAX - 20, 40, INT_MAX);
  EXPECT_EQ(s.dc.DrawText(L"0:00\n0:01\n0:02", &low, DT_CENTER), 3 * 16);
  EXPECT_TRUE(Ink(s.dc, 40, 30, kWhite).empty());

  // Centred in the widest rectangle there is: "0:00" (27 x 16) lands at
  // INT_MIN + (2^32 - 1 - 27) / 2 = -14 and INT_MIN + (2^32 - 1 - 16) / 2 = -9.
  Surface centred(40, 30, kWhite), expected(40, 30, kWhite);
  CRect widest(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  centred.dc.DrawText(L"0:00", &widest, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  expected.dc.TextOut(-14, -9, L"0:00");
  EXPECT_FALSE(Ink(expected.dc, 40, 30, kWhite).empty());
  EXPECT_TRUE(SamePixels(centred.dc, expected.dc, 40, 30));
}

TEST(Text, SeveralThreadsDrawAndMeasureAtOnce) {
  // Each thread makes fonts of sizes no one has used yet, so faces, sizes
  // and glyphs are found and rendered while the others draw; every surface
  // must come out as the same drawing does on its own afterwards.
  constexpr int kThreads = 4, kW = 420, kH = 60;
  const std::wstring lines[] = {L"0:00 1:23 -0.5", L"请打开WAV文件 (Ctrl+O)", L"Right (R) AVATo"};
  auto draw = [&](raster::RasterSurface& surface, int thread, int round) {
    const FontSpec font{L"Arial", 40 + thread * 7 + round % 5};
    surface.FillRect(0, 0, kW, kH, raster::ToPixel(kWhite), raster::Mix::Copy);
    const std::wstring& line = lines[(thread + round) % 3];
    const int x = static_cast<int>(text::MeasureLine(font, line).cx) % 7;
    text::DrawLine(surface, font, x, 3, line, kText, nullptr);
  };
  std::vector<raster::RasterSurface> drawn;
  for (int t = 0; t < kThreads; ++t) drawn.emplace_back(kW, kH);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) draw(drawn[static_cast<std::size_t>(t)], t, round);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    raster::RasterSurface alone(kW, kH);
    draw(alone, t, 29);
    const raster::RasterSurface& mine = drawn[static_cast<std::size_t>(t)];
    EXPECT_TRUE(SamePixels([&](int x, int y) { return raster::ToColorRef(mine.At(x, y)); },
                           [&](int x, int y) { return raster::ToColorRef(alone.At(x, y)); }, kW, kH))
        << "thread " << t;
  }
}

TEST(Text, ChineseGlyphsComeFromTheFallbackFace) {
  // Missing glyphs would all be the same box.
  const wchar_t* glyphs[] = {L"请", L"打", L"开"};
  Surface s[3] = {Surface(20, 20, kWhite), Surface(20, 20, kWhite), Surface(20, 20, kWhite)};
  CFont fonts[3];
  for (int i = 0; i < 3; ++i) {
    fonts[i].CreatePointFont(120, L"Arial");
    s[i].dc.SelectObject(&fonts[i]);
    s[i].dc.TextOut(1, 1, glyphs[i]);
    EXPECT_FALSE(Ink(s[i].dc, 20, 20, kWhite).empty());
  }
  EXPECT_FALSE(SamePixels(s[0].dc, s[1].dc, 20, 20));
  EXPECT_FALSE(SamePixels(s[1].dc, s[2].dc, 20, 20));

  // The fallback is WenQuanYi Micro Hei: its glyphs, on a baseline one row
  // higher in its own cell (ascent 15 against Arial's 14).
  Surface arial(70, 24, kWhite), wqy(70, 24, kWhite);
  PixelFont a(arial, L"Arial", 16), w(wqy, L"WenQuanYi Micro Hei", 16);
  arial.dc.TextOut(2, 3, L"已加载");
  wqy.dc.TextOut(2, 2, L"已加载");
  EXPECT_FALSE(Ink(arial.dc, 70, 24, kWhite).empty());
  EXPECT_TRUE(SamePixels(arial.dc, wqy.dc, 70, 24));
}

// With no font to be had (a font configuration that finds none, as on a
// machine without fonts, or one whose only font file is cut short), text
// draws nothing, measures nothing and says why, and nothing throws. Each
// case runs in a process of its own, started afresh, since fontconfig reads
// its configuration once.
TEST(Text, WithoutAnyUsableFontTextDrawsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  for (const bool cutFont : {false, true}) {
    // Made afresh in the process that draws.
    char pattern[] = "/tmp/tessival-nofont-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::string config = "<fontconfig/>\n";
    if (cutFont) {
      std::filesystem::create_directory(dir / "fonts");
      std::ifstream in(font, std::ios::binary);
      std::string head(4096, '\0');
      ASSERT_TRUE(in.read(head.data(), static_cast<std::streamsize>(head.size()))) << font;
      std::ofstream(dir / "fonts" / "LiberationSans-Regular.ttf", std::ios::binary) << head;
      config = "<fontconfig><dir>" + (dir / "fonts").string() + "</dir><cachedir>" + (dir / "cache").string() +
               "</cachedir></fontconfig>\n";
    }
    std::ofstream(dir / "fonts.conf") << config;
    const char* const before = std::getenv("FONTCONFIG_FILE");
    const std::string kept = before ? before : "";
    ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    const auto draw = [&dir] {
          Surface s(200, 60, kWhite);
          PixelFont f(s, L"Arial", 16);
          s.dc.SetTextColor(kBlack);
          s.dc.TextOut(4, 4, L"0:00 Left (L)");
          s.dc.SetBkMode(OPAQUE);
          s.dc.SetBkColor(kGrey);
          RECT rect{0, 0, 200, 60};
          const int block = s.dc.DrawText(CString(kPrompt), &rect, DT_CENTER | DT_VCENTER);
          const CSize extent = s.dc.GetTextExtent(CString(L"0:00"));
          const bool blank = Ink(s.dc, 200, 60, kWhite).empty();
          std::filesystem::remove_all(dir);
          std::fprintf(stderr, "extent %dx%d, block %d, %s, %s\n", static_cast<int>(extent.cx),
                       static_cast<int>(extent.cy), block, blank ? "blank" : "inked",
                       text::MissingFontReport().c_str());
          std::exit(0);
    };
    EXPECT_EXIT(draw(), testing::ExitedWithCode(0),
        "extent 0x0, block 0, blank, fontconfig finds no font for \"Arial\" that FreeType opens");
    if (before) ::setenv("FONTCONFIG_FILE", kept.c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

namespace {

// Text on a memory surface at scale r: the ink of "ELT" at logical (10, 12)
// and the opaque cell of "0:00" at (2, 30), read in device pixels.
struct ScaledText {
  Box ink, cell;
  SIZE extent{};
  int deviceWidth = 0, deviceHeight = 0;
};

ScaledText DrawScaled(double r) {
  SetHeadlessScale(r);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  SetHeadlessScale(1.0);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, 60, 50);
  dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 60, 50, kWhite);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kRed);
  dc.TextOut(10, 12, L"ELT");
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(kGrey);
  dc.SetTextColor(kBlack);
  dc.TextOut(2, 30, L"0:00");
  ScaledText out;
  const BitmapPixels p = PixelsOf(bitmap);
  auto at = [&p](int x, int y) {
    return raster::ToColorRef(p.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)]);
  };
  const int split = gdiscale::ToDevice(30, r);
  out.ink = Ink(at, p.width, 0, split, kWhite);
  out.cell = Ink([&](int x, int y) { return at(x, y) == kGrey ? kGrey : kWhite; }, p.width, split, p.height, kWhite);
  const CSize e = dc.GetTextExtent(L"0:00");
  out.extent = SIZE{e.cx, e.cy};
  out.deviceWidth = p.width;
  out.deviceHeight = p.height;
  dc.SelectObject(static_cast<CBitmap*>(nullptr));
  return out;
}

}  // namespace

TEST(Text, AtAScaleGlyphsAreRenderedAtTheScaledSizeWhereTheLogicalTextWouldBe) {
  const ScaledText one = DrawScaled(1.0);
  ASSERT_FALSE(one.ink.empty());
  // The ratio-1 picture is today's: "0:00" has its 27 x 16 cell.
  EXPECT_EQ(one.cell.left, 2);
  EXPECT_EQ(one.cell.top, 30);
  EXPECT_EQ(one.cell.right, 2 + 27 - 1);
  EXPECT_EQ(one.cell.bottom, 30 + 16 - 1);
  for (double r : {1.5, 2.0, 3.0}) {
    SCOPED_TRACE(r);
    const ScaledText s = DrawScaled(r);
    EXPECT_EQ(s.extent.cx, 27);  // measured in logical pixels at every scale
    EXPECT_EQ(s.extent.cy, 16);
    EXPECT_EQ(s.deviceWidth, gdiscale::ToDevice(60, r));
    // The glyphs' ink stands r times as tall and wide (within a pixel of
    // rounding at each edge) at r times the logical position.
    EXPECT_NEAR(s.ink.height(), one.ink.height() * r, 2.0);
    EXPECT_NEAR(s.ink.right - s.ink.left, (one.ink.right - one.ink.left) * r, 2.0 * r);
    EXPECT_NEAR(s.ink.top, one.ink.top * r, 1.0 + r);
    EXPECT_NEAR(s.ink.bottom + 1, (one.ink.bottom + 1) * r, 1.0 + r);
    // The opaque cell is the device rectangle of the logical cell.
    EXPECT_EQ(s.cell.left, gdiscale::ToDevice(2, r));
    EXPECT_EQ(s.cell.top, gdiscale::ToDevice(30, r));
    EXPECT_EQ(s.cell.right, gdiscale::ToDevice(2 + 27, r) - 1);
    EXPECT_EQ(s.cell.bottom, gdiscale::ToDevice(30 + 16, r) - 1);
  }
}

// The cache of fontconfig's answers, in this process: a font made again
// takes the cached face and draws what a font found through fontconfig
// draws, fallbacks and missing glyphs included; a change in the environment
// fontconfig reads, or a damaged cache file, leaves the cache unused.
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* before = std::getenv(name);
    m_had = before != nullptr;
    if (m_had) m_before = before;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had) ::setenv(m_name, m_before.c_str(), 1);
    else ::unsetenv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* m_name;
  bool m_had = false;
  std::string m_before;
};

// A folder of its own for the cache.
struct CacheHome {
  std::filesystem::path dir;
  std::unique_ptr<ScopedEnv> env;
  CacheHome() {
    char pattern[] = "/tmp/tessival-fontcache-XXXXXX";
    if (::mkdtemp(pattern)) dir = pattern;
    env = std::make_unique<ScopedEnv>("XDG_CACHE_HOME", dir.c_str());
  }
  ~CacheHome() {
    env.reset();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path File() const { return dir / "tessival" / "fonts-gdi_tests"; }
};

const FontSpec kArial14{L"Arial", 14};

// Whether a font made now takes its face from the cache. Call with the lock held.
bool FromCache() { return glyphs::Font(kArial14).FromCache(); }

// Each character's glyph (face, index, advance), its rendering at two
// quarters, and the line's advance with kerning, as text to compare.
std::string Glyphs(glyphs::Font& font, std::wstring_view line) {
  std::ostringstream out;
  for (wchar_t c : line) {
    const glyphs::GlyphRef& g = font.Lookup(static_cast<char32_t>(c));
    out << static_cast<const void*>(g.face) << ' ' << g.index << ' ' << g.advance << ':';
    for (int quarter : {0, 2}) {
      const glyphs::Bitmap b = glyphs::Font::Render(g, quarter);
      out << b.left << ',' << b.top << ',' << b.width << 'x' << b.rows << ',';
      out << std::string(reinterpret_cast<const char*>(b.coverage),
                         static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.rows));
    }
    out << '\n';
  }
  out << font.Walk(line, [](const glyphs::GlyphRef&, glyphs::Fixed) {});
  return out.str();
}

TEST(FontAnswers, AFontMadeAgainTakesTheCachedFaceAndDrawsTheSameGlyphs) {
  CacheHome home;
  const auto lock = glyphs::Lock();
  glyphs::Font found(kArial14);
  ASSERT_FALSE(found.FromCache());
  ASSERT_TRUE(std::filesystem::is_regular_file(home.File()));
  EXPECT_EQ(std::filesystem::status(home.File()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(home.File().parent_path()).permissions(), std::filesystem::perms::owner_all);

  // "无" is not in Liberation Sans and comes from a fallback; U+F0000 is in
  // no face and is the matched face's box. Each line asks for a character
  // the cached face lacks first, before anything else.
  const std::wstring_view lines[] = {L"\u65e0 0:00 Left (L) AVAV", L"\U000F0000 Right (R) \u65e0"};
  for (const std::wstring_view line : lines) {
    glyphs::Font cached(kArial14);
    ASSERT_TRUE(cached.FromCache());
    EXPECT_EQ(cached.Ascent(), found.Ascent());
    EXPECT_EQ(cached.Descent(), found.Descent());
    EXPECT_EQ(Glyphs(cached, line), Glyphs(found, line));
  }
  const glyphs::GlyphRef& zero = found.Lookup(U'0');
  const glyphs::GlyphRef& han = found.Lookup(U'\u65e0');
  const glyphs::GlyphRef& none = found.Lookup(U'\U000F0000');
  EXPECT_NE(han.face, zero.face);
  EXPECT_NE(han.index, 0u);
  EXPECT_EQ(none.face, zero.face);
  EXPECT_EQ(none.index, 0u);
}

// A process of its own that finds an answer in the cache opens the face
// without fontconfig loading its configuration. Each EXPECT_EXIT below runs
// in a fresh process (this test's binary run again); the folder passes to
// them through the environment.
TEST(FontAnswers, AFreshProcessWithTheAnswerCachedLeavesFontconfigAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const kFolder = "TESSIVAL_TEST_FONT_ANSWERS";
  const bool parent = std::getenv(kFolder) == nullptr;
  if (parent) {
    char pattern[] = "/tmp/tessival-fontcache-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    ::setenv(kFolder, pattern, 1);
  }
  const std::string folder = std::getenv(kFolder);
  const auto find = [&folder] {
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    const auto lock = glyphs::Lock();
    const bool cached = glyphs::Font(kArial14).FromCache();
    std::fprintf(stderr, "cached %d, fontconfig %d\n", cached, glyphs::FontconfigStarted());
    std::exit(0);
  };
  EXPECT_EXIT(find(), testing::ExitedWithCode(0), "cached 0, fontconfig 1");
  EXPECT_EXIT(find(), testing::ExitedWithCode(0), "cached 1, fontconfig 0");
  if (parent) {
    ::unsetenv(kFolder);
    std::filesystem::remove_all(folder);
  }
}

TEST(FontAnswers, AChangedEnvironmentOrADamagedFileLeavesTheCacheUnused) {
  CacheHome home;
  const auto lock = glyphs::Lock();
  FromCache();  // fills it
  ASSERT_TRUE(FromCache());
  const std::string good = [&] {
    std::ifstream in(home.File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  // The environment fontconfig reads for its configuration and language.
  struct EnvRow {
    const char* name;
    const char* value;
  };
  const EnvRow envRows[] = {
      {"FONTCONFIG_FILE", "/etc/fonts/fonts.conf"}, {"FONTCONFIG_PATH", "/etc/fonts"}, {"FC_LANG", "zh-cn"},
      {"LC_ALL", "de_DE.UTF-8"}, {"LANG", "ja_JP.UTF-8"}, {"XDG_CONFIG_HOME", "/nonexistent"},
      {"HOME", "/nonexistent"}, {"SOURCE_DATE_EPOCH", "0"},
  };
  for (const EnvRow& row : envRows) {
    SCOPED_TRACE(row.name);
    {
      ScopedEnv changed(row.name, row.value);
      EXPECT_FALSE(FromCache());
    }
    EXPECT_TRUE(FromCache());  // the answer is still there for the environment as it was
  }

  // A damaged file is not trusted, and the next answer replaces it.
  std::string changedByte = good;
  changedByte[good.find("/usr/share/fonts") + 5] ^= 1;
  // Whole lines gone: all the dependencies but the first.
  const std::size_t firstFile = good.find("\nfile ") + 1;
  const std::size_t secondFile = good.find("\nfile ", firstFile) + 1;
  std::string fewerLines = good;
  fewerLines.erase(secondFile, good.find("\nfont ") + 1 - secondFile);
  const std::string damaged[] = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 1), changedByte,
                                 fewerLines, std::string(good.size(), '\n'), ""};
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text.size());
    std::ofstream(home.File(), std::ios::binary | std::ios::trunc) << text;
    EXPECT_FALSE(FromCache());
    EXPECT_TRUE(FromCache());
  }
  // A link to a good file is not followed.
  std::ofstream(home.dir / "copy", std::ios::binary) << good;
  std::filesystem::remove(home.File());
  std::filesystem::create_symlink(home.dir / "copy", home.File());
  EXPECT_FALSE(FromCache());
  EXPECT_TRUE(FromCache());
}

TEST(FontAnswers, WithoutAFolderForTheCacheFontsAreFoundAsBefore) {
  const auto lock = glyphs::Lock();
  for (const char* cacheHome : {"/dev/null/cache", "relative/cache"}) {
    SCOPED_TRACE(cacheHome);
    ScopedEnv cache("XDG_CACHE_HOME", cacheHome);
    ScopedEnv home("HOME", nullptr);
    EXPECT_FALSE(FromCache());
    EXPECT_FALSE(FromCache());
    EXPECT_FALSE(std::filesystem::exists("relative"));
  }
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

TEST(FontAnswers, AChangeUnderAFolderOfAnyNameIsSeen) {
  // The user's configuration under folder names the cache file must escape
  // (a space, '%', a line break) or that are not UTF-8: a file or folder
  // that appears there after the answer was kept leaves it unused.
  CacheHome home;
  const auto lock = glyphs::Lock();
  glyphs::Font loaded(kArial14);  // fontconfig has its configuration
  struct Row {
    const char* variable;
    const char* folder;
    const char* added;
    bool addedIsFolder;
  };
  const Row rows[] = {
      {"HOME", "home dir", ".config/fontconfig/fonts.conf", false},
      {"XDG_CONFIG_HOME", "100%41 config", "fontconfig/fonts.conf", false},
      {"XDG_CONFIG_HOME", "line\nbreak", "fontconfig/conf.d", true},
      {"HOME", "\xff\xfe latin-1 \xe9", ".fonts.conf", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    const std::filesystem::path folder = home.dir / row.folder;
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
    ScopedEnv set(row.variable, folder.c_str());
    const std::string context = fontanswers::Context("test");
    fontanswers::Remember(context, "test", "Arial", 14, {kLiberationSans, 0});
    ASSERT_TRUE(fontanswers::Look(context, "Arial", 14));
    const std::filesystem::path added = folder / row.added;
    if (row.addedIsFolder) {
      std::filesystem::create_directories(added);
    } else {
      std::filesystem::create_directories(added.parent_path());
      std::ofstream(added) << "<fontconfig/>\n";
    }
    EXPECT_FALSE(fontanswers::Look(context, "Arial", 14));
  }
}

// The names, inodes and times of what a folder holds, as text to compare.
std::string Listing(const std::filesystem::path& folder) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    entries.insert(entry.path().filename().string() + " " + std::to_string(st.st_ino) + " " +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec));
  }
  std::string out;
  for (const std::string& e : entries) out += e + "\n";
  return out;
}

TEST(FontAnswers, ACacheFolderThatIsALinkOrThatOthersControlIsNotUsed) {
  // Each folder holds a good answer, which would be taken if the folder
  // were read, and which a write would replace (a new inode). Text is
  // drawn all the same, from fontconfig's answer.
  CacheHome home;
  const auto lock = glyphs::Lock();
  FromCache();
  ASSERT_TRUE(FromCache());
  const std::filesystem::path folder = home.File().parent_path();
  const std::string good = ReadAll(home.File());
  const std::string fileName = home.File().filename().string();
  const auto fill = [&](const std::filesystem::path& dir, std::filesystem::perms mode) {
    std::filesystem::create_directory(dir);
    std::ofstream(dir / fileName, std::ios::binary) << good;
    ::chmod((dir / fileName).c_str(), 0600);
    std::filesystem::permissions(dir, mode);
  };
  using std::filesystem::perms;
  struct Row {
    const char* what;
    std::function<bool(std::filesystem::path*)> make;  // false: cannot be made here
  };
  const Row rows[] = {
      {"a link to a folder of the user's",
       [&](std::filesystem::path* watched) {
         *watched = home.dir / "elsewhere";
         fill(*watched, perms::owner_all);
         std::filesystem::create_directory_symlink(*watched, folder);
         return true;
       }},
      {"another user's folder",
       [&](std::filesystem::path* watched) {
         // Only root can give a folder away (as in CI); nobody is 65534.
         if (::geteuid() != 0) return false;
         *watched = folder;
         fill(folder, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                          perms::others_exec);
         return ::chown(folder.c_str(), 65534, 65534) == 0;
       }},
      {"a folder the group may write to",
       [&](std::filesystem::path* watched) {
         *watched = folder;
         fill(folder, perms::owner_all | perms::group_all);
         return true;
       }},
      {"a folder anyone may write to",
       [&](std::filesystem::path* watched) {
         *watched = folder;
         fill(folder, perms::all);
         return true;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(folder);
    std::filesystem::path watched;
    if (!row.make(&watched)) continue;
    const std::string before = Listing(watched);
    EXPECT_FALSE(FromCache());
    EXPECT_FALSE(FromCache());
    EXPECT_EQ(Listing(watched), before);
    EXPECT_EQ(ReadAll(watched / fileName), good);
    glyphs::Font font(kArial14);
    EXPECT_NE(font.Lookup(U'0').index, 0u);
  }
  // The user's own folder again is used again.
  std::filesystem::remove_all(folder);
  fill(folder, perms::owner_all);
  EXPECT_TRUE(FromCache());
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A file's state as the cache records it: device, inode, size, modification time.
std::string StateOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "absent";
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec);
}

TEST(FontAnswers, AnAnswerNamingAnythingButARegularFileIsRefused) {
  // The cache file edited by hand (its checksum made right) to answer with
  // a pipe, a folder or a device, each with its true state: refused, never
  // opened (a pipe would wait for a writer for ever). A regular file, the
  // control, is taken.
  CacheHome home;
  const auto lock = glyphs::Lock();
  FromCache();
  ASSERT_TRUE(FromCache());
  const std::string good = ReadAll(home.File());
  const std::string context = good.substr(0, good.find("\nfile ") + 1);
  // "font PIXELS FAMILY INDEX PATH STATE"
  const std::size_t lineAt = good.find("\nfont ") + 1;
  const std::size_t lineEnd = good.find('\n', lineAt);
  std::istringstream fields(good.substr(lineAt, lineEnd - lineAt));
  std::string font, family;
  int pixels = 0, index = 0;
  fields >> font >> pixels >> family >> index;
  ASSERT_EQ(font, "font");
  ASSERT_TRUE(fontanswers::Look(context, family, pixels));

  const std::string pipe = (home.dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string copy = (home.dir / "copy.ttf").string();
  std::filesystem::copy_file(kLiberationSans, copy);
  struct Row {
    std::string path;
    bool taken;
  };
  const Row rows[] = {{pipe, false}, {home.dir.string(), false}, {"/dev/null", false}, {copy, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string text = good.substr(0, lineAt) + "font " + std::to_string(pixels) + " " + family + " " +
                       std::to_string(index) + " " + row.path + " " + StateOf(row.path) + "\n";
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
    std::ofstream(home.File(), std::ios::binary | std::ios::trunc) << text << end;
    const std::optional<fontanswers::Answer> answer = fontanswers::Look(context, family, pixels);
    EXPECT_EQ(answer.has_value(), row.taken);
    if (answer) {
      EXPECT_EQ(answer->path, row.path);
    }
  }
}

// Fontconfig's configuration in a folder of the test's own, which includes
// the system's and an optional local.conf beside it. A local.conf that
// appears there after an answer was kept leaves the answer unused. In a
// fresh process (this binary run again), whose fontconfig reads that
// configuration; the folder passes to it through the environment.
TEST(FontAnswers, AConfigurationFileAddedBesideTheLoadedOnesIsSeen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const kFolder = "TESSIVAL_TEST_FONT_CONFIG";
  const bool parent = std::getenv(kFolder) == nullptr;
  if (parent) {
    char pattern[] = "/tmp/tessival-fontconf-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::create_directory(dir / "conf");
    std::ofstream(dir / "conf" / "fonts.conf")
        << "<fontconfig>\n<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        << "<include ignore_missing=\"yes\">" << (dir / "conf" / "local.conf").string() << "</include>\n</fontconfig>\n";
    // The folder's time well before anything added to it later.
    const struct timespec old[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "conf").c_str(), old, 0), 0);
    ::setenv(kFolder, pattern, 1);
  }
  const std::filesystem::path dir = std::getenv(kFolder);
  const auto run = [&dir] {
    ::setenv("FONTCONFIG_FILE", (dir / "conf" / "fonts.conf").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    const auto lock = glyphs::Lock();
    const bool first = FromCache();
    const bool again = FromCache();
    std::ofstream(dir / "conf" / "local.conf") << "<fontconfig/>\n";
    const bool afterLocal = FromCache();
    std::fprintf(stderr, "cached: first %d, again %d, after local.conf %d\n", first, again, afterLocal);
    std::exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "cached: first 0, again 1, after local.conf 0");
  if (parent) {
    ::unsetenv(kFolder);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
