// The paint pass as pictures: whole pictures compared with references drawn
// here from the numbers the rules give, and the few pixels that prove a
// rule (the row of a full-scale sample, the colour under the band).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/view/paint_picture.h"
#include "view/trace_feed.h"

using picture::Canvas;
using picture::Load;
using picture::Paint;
using picture::Picture;
using picture::PixelIs;
using picture::SamePicture;

namespace {

constexpr COLORREF kBackground = RGB(240, 240, 240);
constexpr COLORREF kInk = RGB(100, 100, 100);  // prompt and labels
constexpr COLORREF kGrid = RGB(200, 200, 200);
constexpr COLORREF kMono = RGB(0, 100, 200);
constexpr COLORREF kDivider = RGB(150, 150, 150);
constexpr COLORREF kUpper = RGB(200, 0, 0);
constexpr COLORREF kLower = RGB(0, 0, 200);
constexpr COLORREF kBand = RGB(100, 150, 255);

CDocument g_document;

// A view with a document, as the framework attaches one.
struct View {
  CTessivalView view;
  View() { g_document.AddView(&view); }
};

std::vector<std::int16_t> Zeros(std::size_t n) { return std::vector<std::int16_t>(n, 0); }

// Reference drawing: the surface's primitives with literal positions.
struct Text {
  int x;
  int y;
  const wchar_t* text;
};

void Background(CDC& dc, int W, int H) { dc.FillSolidRect(0, 0, W, H, kBackground); }

// Dotted grid lines, with the background still opaque: rows first, then
// columns.
void Grid(CDC& dc, int W, int H, const std::vector<int>& rows, const std::vector<int>& columns) {
  CPen pen(PS_DOT, 1, kGrid);
  CPen* kept = dc.SelectObject(&pen);
  for (int y : rows) {
    dc.MoveTo(0, y);
    dc.LineTo(W, y);
  }
  for (int x : columns) {
    dc.MoveTo(x, 0);
    dc.LineTo(x, H);
  }
  dc.SelectObject(kept);
}

std::vector<int> Columns(int first, int spacing, int W) {
  std::vector<int> columns;
  for (int x = first; x < W; x += spacing) columns.push_back(x);
  return columns;
}

void Texts(CDC& dc, COLORREF color, const std::vector<Text>& texts) {
  dc.SetTextColor(color);
  dc.SetBkMode(TRANSPARENT);
  for (const Text& t : texts) dc.TextOut(t.x, t.y, CString(t.text));
}

void Segment(CDC& dc, int width, COLORREF color, int x0, int y0, int x1, int y1) {
  CPen pen(PS_SOLID, width, color);
  CPen* kept = dc.SelectObject(&pen);
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
  dc.SelectObject(kept);
}

const std::vector<int> kMonoRows600 = {0, 75, 150, 225, 300, 375, 450, 525, 600};
const std::vector<Text> kMonoAmplitudeLabels600 = {{5, -8, L"1.0"},   {5, 67, L"0.8"},   {5, 142, L"0.5"},
                                                   {5, 217, L"0.2"},  {5, 367, L"-0.2"}, {5, 442, L"-0.5"},
                                                   {5, 517, L"-0.8"}, {5, 592, L"-1.0"}};
constexpr int k60s = 60 * 44100;

// ---------------------------------------------------------------------------

TEST(Paint, NothingWithoutDocument) {
  CTessivalView view;
  Load(view, 1, 44100, Zeros(100));
  Canvas canvas(50, 40);
  canvas.dc().FillSolidRect(0, 0, 50, 40, RGB(1, 2, 3));
  view.SetHeadlessClientSize(50, 40);
  view.OnDraw(&canvas.dc());
  EXPECT_EQ(view.m_clientRect, CRect(0, 0, 0, 0));
  const Picture p = canvas.Take();
  EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), RGB(1, 2, 3)), 50 * 40);
}

TEST(Paint, EmptyViewShowsThePromptAtTheTop) {
  View v;
  const Picture actual = Paint(v.view, 1000, 400);
  EXPECT_EQ(v.view.m_clientRect, CRect(0, 0, 1000, 400));

  // Each line on its own, centred across the width: the first with its
  // cell's top on row 0, the second one line height lower.
  Canvas ref(1000, 400);
  CDC& dc = ref.dc();
  Background(dc, 1000, 400);
  dc.SetTextColor(kInk);
  dc.SetBkMode(TRANSPARENT);
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, L"Arial"));
  CFont* kept = dc.SelectObject(&font);
  CRect first(0, 0, 1000, 400);
  const int lineHeight = dc.DrawText(CString(L"请打开WAV文件 (Ctrl+O)"), &first, DT_CENTER);
  CRect second(0, lineHeight, 1000, 400);
  dc.DrawText(CString(L"支持单声道和立体声16位PCM格式"), &second, DT_CENTER);
  dc.SelectObject(kept);
  EXPECT_TRUE(SamePicture(actual, ref.Take()));

  // What that means in pixels: ink from the top, in the prompt's colour,
  // each line's middle at the centre, nothing below (no grid).
  ASSERT_GT(lineHeight, 10);
  int top = 400;
  int bottom = -1;
  COLORREF darkest = kBackground;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1000; ++x)
      if (actual.At(x, y) != kBackground) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (GetRValue(actual.At(x, y)) < GetRValue(darkest)) darkest = actual.At(x, y);
      }
  EXPECT_LE(top, 4);
  EXPECT_LT(bottom, 2 * lineHeight + 4);
  EXPECT_EQ(darkest, kInk);
  for (auto [from, to] : std::vector<std::pair<int, int>>{{0, lineHeight}, {lineHeight, 2 * lineHeight}}) {
    const pixels::Box ink = pixels::Ink(actual, actual.width, from, to, kBackground);
    ASSERT_FALSE(ink.empty()) << "line from row " << from;
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 500.0, 3.0) << "line from row " << from;
  }
}

TEST(Paint, MonoSixtySecondsAtZoomOne) {
  View v;
  Load(v.view, 1, 44100, Zeros(k60s));
  const Picture actual = Paint(v.view, 1000, 600);

  Canvas ref(1000, 600);
  CDC& dc = ref.dc();
  Background(dc, 1000, 600);
  Grid(dc, 1000, 600, kMonoRows600, Columns(0, 100, 1000));
  // 16.67 pixels per second: a label every 10 s, none at 1:00.
  Texts(dc, kInk, {{2, 580, L"0:00"}, {168, 580, L"0:10"}, {335, 580, L"0:20"}, {502, 580, L"0:30"},
                   {668, 580, L"0:40"}, {835, 580, L"0:50"}});
  Texts(dc, kInk, kMonoAmplitudeLabels600);
  // Silence on the centre row; the last vertex (x = 999) is an end point.
  Segment(dc, 1, kMono, 0, 300, 999, 300);
  EXPECT_TRUE(SamePicture(actual, ref.Take()));
}

TEST(Paint, MonoSixtySecondsZoomedAndPanned) {
  View v;
  Load(v.view, 1, 44100, Zeros(k60s));
  v.view.m_zoomFactor = 1.5;
  v.view.m_offsetX = -250;
  const Picture actual = Paint(v.view, 1000, 600);

  Canvas ref(1000, 600);
  CDC& dc = ref.dc();
  Background(dc, 1000, 600);
  // Lines 66 apart from -250 % 66 = -52.
  Grid(dc, 1000, 600, kMonoRows600, Columns(-52, 66, 1000));
  // 25 pixels per second: every 5 s; 0:05 at x = -125 is skipped, 0:50 at
  // x = 1000 still counts (its text lies beyond the edge).
  Texts(dc, kInk, {{2, 580, L"0:10"}, {127, 580, L"0:15"}, {252, 580, L"0:20"}, {377, 580, L"0:25"},
                   {502, 580, L"0:30"}, {627, 580, L"0:35"}, {752, 580, L"0:40"}, {877, 580, L"0:45"},
                   {1002, 580, L"0:50"}});
  Texts(dc, kInk, kMonoAmplitudeLabels600);
  // The file goes on past the right edge: the trace runs on to the first
  // sample at x = 1000, through column 999.
  Segment(dc, 1, kMono, 0, 300, 1000, 300);
  EXPECT_TRUE(SamePicture(actual, ref.Take()));
}

TEST(Paint, StereoSixtySecondsAtZoomOne) {
  View v;
  Load(v.view, 2, 44100, Zeros(2 * std::size_t{k60s}));
  const Picture actual = Paint(v.view, 1000, 600);

  Canvas ref(1000, 600);
  CDC& dc = ref.dc();
  Background(dc, 1000, 600);
  Grid(dc, 1000, 600, {10, 80, 150, 220, 290, 310, 380, 450, 520, 590}, Columns(0, 100, 1000));
  Texts(dc, kInk, {{2, 580, L"0:00"}, {168, 580, L"0:10"}, {335, 580, L"0:20"}, {502, 580, L"0:30"},
                   {668, 580, L"0:40"}, {835, 580, L"0:50"}});
  Texts(dc, kInk, {{80, 2, L"1.0"}, {80, 72, L"0.5"}, {80, 212, L"-0.5"}, {80, 282, L"-1.0"}, {80, 302, L"1.0"},
                   {80, 372, L"0.5"}, {80, 512, L"-0.5"}, {80, 582, L"-1.0"}});
  CFont caption;
  ASSERT_TRUE(caption.CreatePointFont(100, L"Arial"));
  CFont* kept = dc.SelectObject(&caption);
  Texts(dc, kUpper, {{10, 15, L"Left (L)"}});
  Texts(dc, kLower, {{10, 325, L"Right (R)"}});
  dc.SelectObject(kept);
  Segment(dc, 2, kDivider, 0, 300, 1000, 300);
  Segment(dc, 1, kUpper, 0, 150, 999, 150);
  Segment(dc, 1, kLower, 0, 450, 999, 450);
  EXPECT_TRUE(SamePicture(actual, ref.Take()));
}

// A header whose sample rate is 0 has no time scale: the pass ends, with
// no time labels (where "0:00" would stand there is only background).
TEST(Paint, NoTimeLabelsWithoutSampleRate) {
  auto inkUnderFirstLabel = [](std::uint32_t rate) {
    View v;
    Load(v.view, 2, rate, Zeros(2000));
    const Picture p = Paint(v.view, 400, 600);
    int ink = 0;
    for (int y = 570; y < 600; ++y)
      for (int x = 2; x < 60; ++x) ink += p.At(x, y) != kBackground && p.At(x, y) != kGrid;
    return ink;
  };
  EXPECT_GT(inkUnderFirstLabel(44100), 10);
  EXPECT_EQ(inkUnderFirstLabel(0), 0);
}

// Long files: the time labels stand apart, readable, however many seconds
// the header claims (the samples the file lacks are zero, so these cost
// nothing to load); zoomed in between two whole seconds, sub-second labels
// stand apart the same way.
TEST(Paint, LongFilesKeepTheirTimeLabelsApart) {
  struct Row {
    const char* name;
    std::uint32_t rate;
    std::uint32_t samples;
    std::size_t labels;  // 0: not counted
    double zoom = 1.0;
    int offsetX = 0;
    std::size_t atLeast = 4;
  };
  const double zoom30 = 191751.0592328841;  // 1.5 to the 30th
  const Row rows[] = {
      {"an hour at 44100 Hz: 0:00, 5:00, ... 55:00", 44100, 3600 * 44100, 12},
      {"ten million seconds at 1 Hz", 1, 10'000'000, 0},
      {"an hour zoomed in 30 steps, 0.3 s past 30:00: every 5 ms", 44100, 3600 * 44100, 3, zoom30, -95891008, 2},
      {"ten seconds from 1.17 to 1.5 s: 0.5 s gives one label (1.5 s at x = W), 0.2 s two", 16000, 10 * 16000, 2,
       30.0, -3500, 2},
      // One whole-second label across the view: finer ones fill in.
      {"a minute, 10 notches about the middle: 0:30 and tenths", 44100, 60 * 44100, 0, 57.6650390625, -28315, 2},
      {"a minute, 15 notches about the middle: 0:30 and hundredths", 44100, 60 * 44100, 0, 437.89389038085938,
       -218309, 2},
      {"an hour, 21 notches about the middle: 29:59 and tenths", 44100, 3600 * 44100, 0, 4987.8850951194763,
       -2491862, 2},
      {"a second at zoom 1: 0:00 and tenths", 44100, 44100, 0, 1.0, 0, 2},
  };
  for (const Row& r : rows) {
    View v;
    {
      ScopedScriptedSeam scripted;
      fixture::TempDir dir;
      fixture::WavSpec spec;
      spec.sampleRate = r.rate;
      spec.explicitDataSize = true;
      spec.dataSize = r.samples * 2;
      ASSERT_TRUE(v.view.LoadWavFile(fixture::Wide(dir.Write("long.wav", fixture::MakeWav(spec, {})))));
    }
    v.view.m_zoomFactor = r.zoom;
    v.view.m_offsetX = r.offsetX;
    const Picture p = Paint(v.view, 1000, 600);
    // Columns with label ink in the labels' cells, in runs; a label's
    // glyphs stand at most 3 columns apart. Rows 580 to 591: the mono
    // "-1.0" label's cell begins at row 592.
    std::vector<std::pair<int, int>> runs;
    int blank = 1000;
    for (int x = 0; x < 1000; ++x) {
      bool ink = false;
      for (int y = 580; y < 592; ++y) ink = ink || (p.At(x, y) != kBackground && p.At(x, y) != kGrid);
      if (!ink) {
        ++blank;
        continue;
      }
      if (blank > 3) runs.emplace_back(x, x);
      runs.back().second = x;
      blank = 0;
    }
    if (r.labels) {
      EXPECT_EQ(runs.size(), r.labels) << r.name;
    }
    EXPECT_GE(runs.size(), r.atLeast) << r.name;
    for (std::size_t k = 1; k < runs.size(); ++k)
      EXPECT_GE(runs[k].first - runs[k - 1].second, 8) << r.name << ": labels " << k - 1 << " and " << k;
  }
}

// Pixels of one colour in rows from .. to - 1 that differ between two
// pictures: the number and the first, or success.
::testing::AssertionResult SameInk(const Picture& actual, const Picture& expected, COLORREF ink, int from, int to) {
  int differing = 0;
  std::string first;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < actual.width; ++x) {
      if ((actual.At(x, y) == ink) == (expected.At(x, y) == ink)) continue;
      if (differing++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                (actual.At(x, y) == ink ? "drawn, not expected" : "expected, not drawn");
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels of " << pixels::Name(ink) << " differ, first " << first;
}

// Pixels of label ink (the labels' grey and its antialiased edges, darker
// than the grid) in columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
int LabelInk(const Picture& p, int x0, int x1, int y0, int y1) {
  int ink = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const COLORREF c = p.At(x, y);
      ink += GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) < 190;
    }
  return ink;
}

// Zoomed in between whole seconds, a finer label whose text would stand on
// the amplitude label "-1.0" (from row 592 at x = 5) is left out; the next
// ones show. 10 s of 8000 Hz from 1.2 to 1.79 s across 800 pixels: 0:01.2
// would stand at x = 2, 0:01.4 and 0:01.6 stand at 275 and 549.
TEST(Paint, FinerTimeLabelsKeepOffTheAmplitudeLabels) {
  View v;
  Load(v.view, 1, 8000, Zeros(80000));
  v.view.m_zoomFactor = 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5;
  v.view.m_offsetX = -1640;
  const Picture p = Paint(v.view, 800, 600);
  EXPECT_EQ(LabelInk(p, 0, 60, 580, 592), 0);
  EXPECT_GT(LabelInk(p, 275, 335, 580, 592), 20);
  EXPECT_GT(LabelInk(p, 549, 609, 580, 592), 20);
  EXPECT_GT(LabelInk(p, 0, 60, 592, 600), 10) << "the amplitude label";
}

bool InkInColumn(const Picture& p, COLORREF ink, int x, int from, int to) {
  for (int y = from; y < to; ++y)
    if (p.At(x, y) == ink) return true;
  return false;
}

// Zoomed about the middle of a 1200-pixel view as the wheel zooms, 60 s of
// stereo shows a handful of samples (30 notches), one (35) or, as deep as
// the zoom goes (60 notches stop where the mapping would leave 32 bits),
// one or none: each trace still runs from the left edge to the right one,
// as the polyline through the samples either side of the view does.
TEST(Paint, DeepZoomTracesReachBothEdges) {
  constexpr int W = 1200;
  constexpr int H = 600;
  View v;
  std::vector<std::int16_t> samples(2 * std::size_t{k60s});
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    samples[i] = static_cast<std::int16_t>(static_cast<int>(i / 2 * 7919 % 60000) - 30000);
    samples[i + 1] = static_cast<std::int16_t>(-samples[i] / 2);
  }
  Load(v.view, 2, 44100, samples);
  for (int notches : {30, 35, 60}) {
    SCOPED_TRACE(std::to_string(notches) + " notches");
    v.view.m_clientRect = CRect(0, 0, W, H);
    v.view.ResetView();
    for (int k = 0; k < notches; ++k) v.view.ZoomInAt(W / 2);
    const Picture actual = Paint(v.view, W, H);

    // The reference: each channel's polyline through the samples from two
    // before the visible range to two after it, on a blank surface. Rows
    // 150 - s x 280 / 131072 and 450 - s x 280 / 131072 (no clamp engages).
    int start = 0;
    int end = 0;
    v.view.GetVisibleRange(start, end);
    Canvas ref(W, H);
    ref.dc().FillSolidRect(0, 0, W, H, kBackground);
    for (int channel = 0; channel < 2; ++channel) {
      CPen pen(PS_SOLID, 1, channel == 0 ? kUpper : kLower);
      CPen* kept = ref.dc().SelectObject(&pen);
      const int centre = channel == 0 ? 150 : 450;
      const int from = std::max(start - 2, 0);
      const int to = std::min(end + 2, k60s - 1);
      for (int i = from; i <= to; ++i) {
        const int x = v.view.SampleToX(i);
        const int y = centre - samples[2 * static_cast<std::size_t>(i) + channel] * 280 / 131072;
        if (i == from)
          ref.dc().MoveTo(x, y);
        else
          ref.dc().LineTo(x, y);
      }
      ref.dc().SelectObject(kept);
    }
    const Picture expected = ref.Take();
    EXPECT_TRUE(SameInk(actual, expected, kUpper, 40, 290));
    EXPECT_TRUE(SameInk(actual, expected, kLower, 340, 600));
    for (int x : {0, W - 1}) {
      EXPECT_TRUE(InkInColumn(actual, kUpper, x, 40, 290)) << "upper trace in column " << x;
      EXPECT_TRUE(InkInColumn(actual, kLower, x, 340, 600)) << "lower trace in column " << x;
    }
    // No time label falls in view; one label tells where the view is.
    EXPECT_GT(LabelInk(actual, 130, W, 580, 592), 20);
  }
}

// A segment with an end 2^31 pixels away or more is drawn as the whole
// line would be: each pixel the same as on a line of the same slope from
// the same start whose ends fit (4000 pixels long at a slope of 1/4, 3200
// at 1/16).
TEST(Paint, TraceSegmentsWithFarEnds) {
  constexpr std::int64_t k32 = std::int64_t{1} << 32;
  constexpr int k30 = 1 << 30;
  constexpr int k28 = 1 << 28;
  struct Row {
    const char* name;
    TraceVertex from, to;
    int x0, y0, x1, y1;
  };
  const Row rows[] = {
      {"to the far right, going down", {100, 50}, {100 + k32, 50 + k30}, 100, 50, 4100, 1050},
      {"to the far right, going up", {100, 500}, {100 + k32, 500 - k30}, 100, 500, 4100, -500},
      {"from the far left", {500 - k32, 300 + k30}, {500, 300}, -3500, 1300, 500, 300},
      {"to the far left", {900, 200}, {900 - k32, 200 + k30}, 900, 200, -3100, 1200},
      {"across the view", {-k32, 100 - k28}, {k32, 100 + k28}, -1600, 0, 1600, 200},
  };
  for (const Row& r : rows) {
    Canvas far(1000, 600);
    Canvas near(1000, 600);
    CPen farPen(PS_SOLID, 1, kMono);
    CPen nearPen(PS_SOLID, 1, kMono);
    CPen* keptFar = far.dc().SelectObject(&farPen);
    CPen* keptNear = near.dc().SelectObject(&nearPen);
    DrawTraceSegment(&far.dc(), r.from, r.to, 1000);
    near.dc().MoveTo(r.x0, r.y0);
    near.dc().LineTo(r.x1, r.y1);
    far.dc().SelectObject(keptFar);
    near.dc().SelectObject(keptNear);
    const Picture drawn = far.Take();
    EXPECT_TRUE(SamePicture(drawn, near.Take())) << r.name;
    EXPECT_GT(std::count(drawn.pixels.begin(), drawn.pixels.end(), kMono), 100) << r.name;
  }
}

// An image the platform cannot allocate ends the pass with its memory
// exception; nothing reaches the target and the next pass draws normally.
TEST(Paint, ExceptionLeavesTheTargetUntouched) {
  View v;
  Load(v.view, 1, 44100, Zeros(100));
  Canvas canvas(40, 30);
  canvas.dc().FillSolidRect(0, 0, 40, 30, RGB(1, 2, 3));
  v.view.SetHeadlessClientSize(20000, 20000);
  EXPECT_THROW(v.view.OnDraw(&canvas.dc()), CMemoryException);
  const Picture untouched = canvas.Take();
  EXPECT_EQ(std::count(untouched.pixels.begin(), untouched.pixels.end(), RGB(1, 2, 3)), 40 * 30);
  v.view.SetHeadlessClientSize(40, 30);
  v.view.OnDraw(&canvas.dc());
  EXPECT_TRUE(PixelIs(canvas.Take(), 39, 29, kBackground));
}

// A header of 3 channels in the view (the loader refuses such files): both
// channels stay empty; only the background and the vertical grid are drawn.
TEST(Paint, ThreeChannelsDrawVerticalGridOnly) {
  struct Case {
    double zoom;
    int offset;
    int first;
    int spacing;
  };
  const std::vector<Case> cases = {
      {1.0, 0, 0, 100},   {1.0, -130, -30, 100}, {1.0, 130, 30, 100},     {1.5, 0, 0, 66},
      {2.25, 0, 0, 50},   {2.25, -130, -30, 50}, {0.6666666666666666, 0, 0, 150},
      {0.1, 0, 0, 1000},  {0.1, -130, -130, 1000},
  };
  View v;
  Load(v.view, 2, 44100, Zeros(3000));
  v.view.m_wavHeader.numChannels = 3;
  v.view.SeparateChannels();
  for (const Case& c : cases) {
    v.view.m_zoomFactor = c.zoom;
    v.view.m_offsetX = c.offset;
    const Picture actual = Paint(v.view, 1000, 120);
    Canvas ref(1000, 120);
    Background(ref.dc(), 1000, 120);
    Grid(ref.dc(), 1000, 120, {}, Columns(c.first, c.spacing, 1000));
    EXPECT_TRUE(SamePicture(actual, ref.Take())) << "zoom " << c.zoom << " offset " << c.offset;
  }
}

// Horizontal grid rows, seen through the dotted lines: a grid row holds
// about half a row of grid pixels, other rows only the vertical lines'.
TEST(Paint, GridRows) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    int H;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {"mono 600", 1, 600, {0, 75, 150, 225, 300, 375, 450, 525}},
      {"mono 601", 1, 601, {0, 75, 150, 225, 300, 375, 450, 525, 600}},
      {"stereo 600", 2, 600, {10, 80, 150, 220, 290, 310, 380, 450, 520, 590}},
      {"stereo 30", 2, 30, {}},
  };
  for (const Case& c : cases) {
    View v;
    Load(v.view, c.channels, 44100, Zeros(400));
    v.view.m_offsetX = 2000;  // the waveform and its time labels lie right of the view
    const Picture p = Paint(v.view, 1000, c.H);
    std::vector<int> rows;
    for (int y = 0; y < c.H; ++y) {
      int grid = 0;
      for (int x = 0; x < 1000; ++x) grid += p.At(x, y) == kGrid;
      if (grid > 250) rows.push_back(y);
    }
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

// The rows of samples: pairs of equal samples give level runs 100 columns
// long, at x = 0, 200, 400, ...
TEST(Paint, MonoRows) {
  View v;
  Load(v.view, 1, 44100, {32767, 32767, -32768, -32768, 16384, 16384, 0, 0, 1, 1, -1, -1});
  const Picture p = Paint(v.view, 1200, 600);
  const std::vector<std::pair<int, int>> runs = {{50, 151}, {250, 450}, {450, 225}, {650, 300}, {850, 300}, {1050, 300}};
  for (auto [x, row] : runs) {
    EXPECT_TRUE(PixelIs(p, x, row, kMono));
    EXPECT_NE(p.At(x, row - 1), kMono) << x;
    EXPECT_NE(p.At(x, row + 1), kMono) << x;
  }
}

TEST(Paint, StereoRowsAndDivider) {
  View v;
  // Interleaved: first channel 32767, 32767, -32768, -32768, 0, 0; second
  // the opposite; the first channel has one sample more (7 in all).
  Load(v.view, 2, 44100, {32767, -32768, 32767, -32768, -32768, 32767, -32768, 32767, 0, 0, 0, 0, 5000});
  ASSERT_EQ(v.view.m_leftChannel.size(), 7u);
  ASSERT_EQ(v.view.m_rightChannel.size(), 6u);
  const Picture p = Paint(v.view, 700, 600);
  // Upper trace 81 .. 220 around 150, lower 381 .. 520 around 450.
  for (auto [x, row] : std::vector<std::pair<int, int>>{{50, 81}, {250, 220}, {450, 150}})
    EXPECT_TRUE(PixelIs(p, x, row, kUpper));
  for (auto [x, row] : std::vector<std::pair<int, int>>{{50, 520}, {250, 381}, {450, 450}})
    EXPECT_TRUE(PixelIs(p, x, row, kLower));
  // The second channel ends a sample earlier: no lower vertex at x = 600.
  for (int y = 310; y <= 590; ++y) ASSERT_NE(p.At(550, y), kLower) << y;
  bool upperReachesLastVertex = false;
  for (int y = 10; y <= 290; ++y) upperReachesLastVertex |= p.At(550, y) == kUpper;
  EXPECT_TRUE(upperReachesLastVertex);
  // The divider covers row h = 300 across the whole width.
  for (int x = 0; x < 700; ++x) ASSERT_TRUE(PixelIs(p, x, 300, kDivider));
}

// H = 30: both bands are empty (rows 10 to 5 and 25 to 20); every vertex of
// the upper trace is clamped onto row 10, of the lower onto row 25.
TEST(Paint, StereoClampsOnTinyView) {
  View v;
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 200; ++i) samples.push_back(static_cast<std::int16_t>(i % 2 ? -32768 : 32767));
  Load(v.view, 2, 44100, samples);
  const Picture p = Paint(v.view, 300, 30);
  int upper = 0;
  int lower = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 100; x < 300; ++x) {  // right of the caption "Left (L)"
      if (p.At(x, y) == kUpper) {
        ++upper;
        EXPECT_EQ(y, 10) << "upper trace at x = " << x;
      }
      if (p.At(x, y) == kLower) {
        ++lower;
        EXPECT_EQ(y, 25) << "lower trace at x = " << x;
      }
    }
  }
  EXPECT_GT(upper, 150);
  EXPECT_GT(lower, 150);
}

// Under the band every pixel becomes its colour AND RGB(100,150,255).
TEST(Paint, SelectionBandTintsWhatLiesUnder) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    COLORREF trace;
    COLORREF tintedTrace;
  };
  const std::vector<Case> cases = {{"mono", 1, kMono, RGB(0, 4, 200)}, {"stereo", 2, kUpper, RGB(64, 0, 0)}};
  for (const Case& c : cases) {
    View v;
    std::vector<std::int16_t> samples;
    for (int i = 0; i < 4000; ++i) samples.push_back(static_cast<std::int16_t>((i * 7919) % 60000 - 30000));
    Load(v.view, c.channels, 44100, samples);
    const Picture plain = Paint(v.view, 400, 300);

    v.view.m_bSelecting = TRUE;
    v.view.m_selStart = CPoint(300, 40);
    v.view.m_selEnd = CPoint(120, 250);  // dragged back to the left
    const Picture banded = Paint(v.view, 400, 300);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool under = x >= 120 && x < 300;
        ASSERT_TRUE(PixelIs(banded, x, y, under ? (plain.At(x, y) & kBand) : plain.At(x, y))) << c.name;
      }
    // The colours the band is known by.
    const std::vector<std::pair<COLORREF, COLORREF>> tints = {
        {kBackground, RGB(96, 144, 240)}, {kGrid, RGB(64, 128, 200)}, {c.trace, c.tintedTrace}};
    for (auto [before, after] : tints) {
      bool seen = false;
      for (int y = 0; y < 300 && !seen; ++y)
        for (int x = 120; x < 300 && !seen; ++x)
          if (plain.At(x, y) == before) {
            seen = true;
            EXPECT_TRUE(PixelIs(banded, x, y, after)) << c.name;
          }
      EXPECT_TRUE(seen) << c.name << ": nothing of " << pixels::Name(before) << " under the band";
    }

    // Both edges at one x: no band.
    v.view.m_selEnd = CPoint(300, 250);
    EXPECT_TRUE(SamePicture(Paint(v.view, 400, 300), plain)) << c.name;
  }
}

}  // namespace
