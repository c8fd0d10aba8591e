// Text drawn by Qt's font engine into a memory surface: placement, colour,
// font sizes and DrawText's lines. Runs with an offscreen application.

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include "platform/gdi/dc.h"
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
constexpr COLORREF kGrey = RGB(240, 240, 240);
constexpr COLORREF kText = RGB(100, 100, 100);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 160, 0);

const wchar_t* const kPrompt = L"请打开WAV文件 (Ctrl+O)\n支持单声道和立体声16位PCM格式";

// Metrics of the font the surfaces use, straight from Qt, for the layout
// rules stated in terms of them.
QFontMetrics Metrics(int pixels) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  return QFontMetrics(font);
}

class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(Text, PointFontsGetRoundedPixelHeightsFromTheSurfaceResolution) {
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

TEST_F(Text, AResolutionGivenExplicitlyWinsOverTheScreensAndBothOver96) {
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

TEST_F(Text, GlyphsAreDrawnAtTheFontsPixelSizeInLiberationSansForArial) {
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

TEST_F(Text, TextOutPutsTheCellsTopLeftAtTheGivenPointInTheTextColour) {
  // The default font (no font selected, as the axis labels draw).
  const QFontMetrics metrics = Metrics(kDefaultFontPixels);
  Surface s(60, 50, kWhite);
  s.dc.SetBkMode(TRANSPARENT);
  EXPECT_EQ(s.dc.SetTextColor(kRed), RGB(0, 0, 0));
  s.dc.TextOut(10, 12, L"ELT");
  const Box ink = Ink(s.dc, 60, 50, kWhite);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 10);
  EXPECT_GT(ink.top, 12);                           // the caps lie below the top of the cell
  EXPECT_EQ(ink.bottom, 12 + metrics.ascent() - 1);  // standing on the baseline
  EXPECT_LT(ink.right, 10 + metrics.horizontalAdvance(QStringLiteral("ELT")));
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

TEST_F(Text, OpaqueTextFillsItsCellWithTheBackgroundColour) {
  // The default font's cell is 16 rows high.
  const int advance = Metrics(kDefaultFontPixels).horizontalAdvance(QStringLiteral("0:30"));
  Surface s(60, 40, kWhite);
  s.dc.SetBkColor(kGreen);
  s.dc.TextOut(10, 5, L"0:30");
  const int right = 10 + advance - 1, bottom = 5 + 16 - 1;
  for (auto [x, y] : {std::pair{10, 5}, {right, 5}, {10, bottom}, {right, bottom}}) {
    EXPECT_TRUE(PixelIs(s.dc, x, y, kGreen));
  }
  for (auto [x, y] : {std::pair{9, 5}, {right + 1, 5}, {10, 4}, {10, bottom + 1}}) {
    EXPECT_TRUE(PixelIs(s.dc, x, y, kWhite));
  }
  // GetTextExtent measures that cell.
  const CSize extent = s.dc.GetTextExtent(L"0:30");
  EXPECT_EQ(extent.cx, advance);
  EXPECT_EQ(extent.cy, 16);
  EXPECT_EQ(s.dc.GetTextExtent(L"0:00").cx, 27);
}

TEST_F(Text, DrawTextCentresEachLineFromTheTopOfTheRectangle) {
  constexpr int kW = 400, kH = 60;
  const QFontMetrics metrics = Metrics(16);
  const int lineHeight = metrics.height();
  auto setUp = [](Surface& s, CFont& font) {
    s.dc.SetTextColor(kText);
    s.dc.SetBkMode(TRANSPARENT);
    font.CreatePointFont(120, L"Arial");
    s.dc.SelectObject(&font);
  };
  auto centred = [&](const QString& line) { return (kW - metrics.horizontalAdvance(line)) / 2; };
  const QString first = QString::fromWCharArray(L"请打开WAV文件 (Ctrl+O)");
  const QString second = QString::fromWCharArray(L"支持单声道和立体声16位PCM格式");

  // DT_VCENTER does nothing without DT_SINGLELINE: line one at the top,
  // line two one line height below, each centred on its own.
  {
    Surface drawn(kW, kH, kGrey), expected(kW, kH, kGrey);
    CFont f1, f2;
    setUp(drawn, f1);
    setUp(expected, f2);
    CRect rect(0, 0, kW, kH);
    EXPECT_EQ(drawn.dc.DrawText(kPrompt, &rect, DT_CENTER | DT_VCENTER), 2 * lineHeight);
    expected.dc.TextOut(centred(first), 0, L"请打开WAV文件 (Ctrl+O)");
    expected.dc.TextOut(centred(second), lineHeight, L"支持单声道和立体声16位PCM格式");
    EXPECT_TRUE(SamePixels(drawn.dc, expected.dc, kW, kH));
    const Box ink = Ink(drawn.dc, kW, kH, kGrey);
    EXPECT_LT(ink.top, 4);
    EXPECT_GT(ink.bottom, lineHeight);
    EXPECT_LT(ink.bottom, 2 * lineHeight);
  }
  // DT_SINGLELINE | DT_VCENTER: one line, centred both ways.
  {
    Surface drawn(kW, kH, kGrey), expected(kW, kH, kGrey);
    CFont f1, f2;
    setUp(drawn, f1);
    setUp(expected, f2);
    CRect rect(0, 0, kW, kH);
    drawn.dc.DrawText(L"Ctrl+O", &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    expected.dc.TextOut(centred(QStringLiteral("Ctrl+O")), (kH - lineHeight) / 2, L"Ctrl+O");
    EXPECT_TRUE(SamePixels(drawn.dc, expected.dc, kW, kH));
    EXPECT_THROW(drawn.dc.DrawText(L"x", &rect, 0x0100 /* no clipping */), std::invalid_argument);
  }
}

TEST_F(Text, ChineseGlyphsComeFromAFallbackFont) {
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
}

}  // namespace
