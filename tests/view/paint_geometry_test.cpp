// The paint geometry from tables: rows of samples, grid levels, label
// places, vertical grid columns, time-label steps. No drawing surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "view/paint_geometry.h"
#include "view/viewport.h"

using paint::Layout;
using paint::MakeLayout;

namespace {

Layout LayoutOf(int W, int H, int offsetY = 0) { return MakeLayout(CRect(0, 0, W, H), offsetY); }

TEST(PaintGeometry, LayoutOfStereoBands) {
  const Layout big = LayoutOf(1000, 600);
  EXPECT_EQ(big.h, 300);
  EXPECT_EQ(big.C, 280);
  EXPECT_EQ(big.c0, 300);
  EXPECT_EQ(big.c1, 150);
  EXPECT_EQ(big.c2, 450);
  EXPECT_EQ(big.upperBottom, 290);
  EXPECT_EQ(big.lowerTop, 310);
  EXPECT_EQ(big.lowerBottom, 590);

  // C = -5 truncates to C / 2 = -2, not -3.
  const Layout tiny = LayoutOf(100, 30);
  EXPECT_EQ(tiny.C, -5);
  EXPECT_EQ(tiny.c1, 8);
  EXPECT_EQ(tiny.c2, 23);

  const Layout shifted = LayoutOf(1000, 600, -7);
  EXPECT_EQ(shifted.c0, 293);
  EXPECT_EQ(shifted.c1, 143);
  EXPECT_EQ(shifted.c2, 443);
  EXPECT_EQ(shifted.h, 300);
}

TEST(PaintGeometry, MonoRowsTruncateTowardZero) {
  const Layout g = LayoutOf(1000, 600);
  const std::vector<std::pair<int, int>> rows = {
      {32767, 151}, {-32768, 450}, {16384, 225}, {0, 300}, {1, 300}, {-1, 300}, {-218, 300}, {-219, 301},
  };
  for (auto [s, row] : rows) EXPECT_EQ(paint::SampleRow(g.c0, s, g.H), row) << "sample " << s;
}

TEST(PaintGeometry, StereoRowsAndClamps) {
  const Layout g = LayoutOf(1000, 600);
  EXPECT_EQ(paint::UpperTraceRow(g, 32767), 81);
  EXPECT_EQ(paint::UpperTraceRow(g, -32768), 220);
  EXPECT_EQ(paint::UpperTraceRow(g, 0), 150);
  EXPECT_EQ(paint::LowerTraceRow(g, 32767), 381);
  EXPECT_EQ(paint::LowerTraceRow(g, -32768), 520);
  EXPECT_EQ(paint::LowerTraceRow(g, 0), 450);

  // H = 30: both bands are empty, the top bound wins for every sample.
  const Layout tiny = LayoutOf(100, 30);
  for (int s : {-32768, -1, 0, 1, 32767}) {
    EXPECT_EQ(paint::UpperTraceRow(tiny, s), 10) << s;
    EXPECT_EQ(paint::LowerTraceRow(tiny, s), 25) << s;
  }

  // A large offset pushes the trace into the clamps: centre 150 + 200 is
  // beyond the upper band's bottom row 290; and above row 10.
  const Layout low = LayoutOf(1000, 600, 200);
  EXPECT_EQ(paint::UpperTraceRow(low, 0), 290);
  EXPECT_EQ(paint::LowerTraceRow(low, 0), 590);
  const Layout high = LayoutOf(1000, 600, -200);
  EXPECT_EQ(paint::UpperTraceRow(high, 0), 10);
  EXPECT_EQ(paint::LowerTraceRow(high, 0), 310);
}

TEST(PaintGeometry, SampleProductWrapsIn32Bits) {
  // 32767 x 70000 = 2293690000 wraps to -2001277296 before the division.
  EXPECT_EQ(paint::SampleRise(32767, 70000), -15268);
  EXPECT_EQ(paint::SampleRise(-32768, 65536), -16384);
}

std::vector<int> Rows(const std::vector<paint::Level>& levels) {
  std::vector<int> rows;
  for (const auto& l : levels) rows.push_back(l.y);
  return rows;
}

TEST(PaintGeometry, GridRows) {
  struct Case {
    const char* name;
    int H;
    int channels;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {"mono 600", 600, 1, {0, 75, 150, 225, 300, 375, 450, 525, 600}},
      // Symmetric about 300: -601 / 8 is -75, not -76.
      {"mono 601", 601, 1, {0, 75, 150, 225, 300, 375, 450, 525, 600}},
      {"stereo 600", 600, 2, {10, 80, 150, 220, 290, 310, 380, 450, 520, 590}},
      {"stereo 30", 30, 2, {}},
      {"three channels", 600, 3, {}},
      {"no channels", 600, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(paint::Levels(LayoutOf(1000, c.H), c.channels)), c.rows) << c.name;

  // Rows outside 0 .. H are left out.
  EXPECT_EQ(Rows(paint::Levels(LayoutOf(1000, 600, 100), 1)), (std::vector<int>{100, 175, 250, 325, 400, 475, 550}));
}

using paint::Label;

std::vector<Label> AmplitudeLabels(int H, int channels) { return paint::AmplitudeLabels(LayoutOf(1000, H), channels); }

TEST(PaintGeometry, AmplitudeLabels) {
  const std::vector<Label> mono = {{5, -8, L"1.0"},   {5, 67, L"0.8"},   {5, 142, L"0.5"},  {5, 217, L"0.2"},
                                   {5, 367, L"-0.2"}, {5, 442, L"-0.5"}, {5, 517, L"-0.8"}, {5, 592, L"-1.0"}};
  EXPECT_EQ(AmplitudeLabels(600, 1), mono);
  const std::vector<Label> stereo = {{80, 2, L"1.0"},   {80, 72, L"0.5"},   {80, 212, L"-0.5"}, {80, 282, L"-1.0"},
                                     {80, 302, L"1.0"}, {80, 372, L"0.5"}, {80, 512, L"-0.5"}, {80, 582, L"-1.0"}};
  EXPECT_EQ(AmplitudeLabels(600, 2), stereo);
  EXPECT_TRUE(AmplitudeLabels(30, 2).empty());
}

TEST(PaintGeometry, LabelTextsIgnoreTheLocale) {
  EXPECT_EQ(paint::OneDecimal(0.75), L"0.8");
  EXPECT_EQ(paint::OneDecimal(0.25), L"0.2");
  EXPECT_EQ(paint::OneDecimal(-0.25), L"-0.2");
  EXPECT_EQ(paint::OneDecimal(-1.0), L"-1.0");
  const std::pair<int, const wchar_t*> times[] = {{0, L"0:00"}, {9, L"0:09"}, {75, L"1:15"}, {3600, L"60:00"},
                                                  {2147483647, L"35791394:07"}};
  for (auto [t, text] : times) EXPECT_EQ(paint::TimeLabelText(t), text);

  struct Sub {
    std::int64_t ms;
    int decimals;
    const wchar_t* text;
  };
  const Sub subSecond[] = {{1500, 1, L"0:01.5"},  {1250, 2, L"0:01.25"},   {1125, 3, L"0:01.125"},
                           {61050, 2, L"1:01.05"}, {100, 1, L"0:00.1"},     {10, 2, L"0:00.01"},
                           {2, 3, L"0:00.002"},   {3600001, 3, L"60:00.001"}, {1300, 2, L"0:01.30"}};
  for (const Sub& s : subSecond) EXPECT_EQ(paint::SubSecondLabelText(s.ms, s.decimals), s.text) << s.ms;
}

TEST(PaintGeometry, VerticalGridSpacing) {
  const std::vector<std::pair<double, int>> spacings = {
      {1.0, 100}, {1.5, 66}, {2.25, 50}, {0.6666666666666666, 150}, {0.1, 1000}, {1000.0, 50},
  };
  for (auto [zoom, spacing] : spacings) EXPECT_EQ(paint::VerticalGridSpacing(zoom), spacing) << zoom;
}

TEST(PaintGeometry, VerticalGridColumns) {
  EXPECT_EQ(paint::VerticalGridColumns(1000, 1.0, 0), (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
  // A negative offset starts left of the view, where nothing shows.
  EXPECT_EQ(paint::VerticalGridColumns(1000, 1.0, -130),
            (std::vector<int>{-30, 70, 170, 270, 370, 470, 570, 670, 770, 870, 970}));
  EXPECT_EQ(paint::VerticalGridColumns(1000, 1.0, 130),
            (std::vector<int>{30, 130, 230, 330, 430, 530, 630, 730, 830, 930}));
  EXPECT_EQ(paint::VerticalGridColumns(300, 1.5, -250), (std::vector<int>{-52, 14, 80, 146, 212, 278}));
  EXPECT_EQ(paint::VerticalGridColumns(200, 2.25, 0), (std::vector<int>{0, 50, 100, 150}));
  EXPECT_EQ(paint::VerticalGridColumns(2500, 0.1, 7), (std::vector<int>{7, 1007, 2007}));
  EXPECT_TRUE(paint::VerticalGridColumns(0, 1.0, 0).empty());
}

TEST(PaintGeometry, TimeLabelStepByPixelsPerSecond) {
  const std::vector<std::pair<double, int>> steps = {
      {0.0, 30}, {9.999, 30}, {10.0, 10}, {19.99, 10}, {20.0, 5}, {49.99, 5}, {50.0, 1}, {1e9, 1},
  };
  for (auto [pps, step] : steps) EXPECT_EQ(paint::TimeLabelStep(pps), step) << pps;
}

Viewport ViewOf(int n, int W, double zoom, int offsetX) {
  Viewport view;
  view.frames = static_cast<std::size_t>(n);
  view.client = CRect(0, 0, W, 600);
  view.zoom = zoom;
  view.offsetX = offsetX;
  return view;
}

// Room for labels minSpacing pixels wide with their gap, and for the
// sub-second ones, 12, 18 and 24 pixels more ("." and 1, 2 or 3 digits).
paint::TimeLabelSpacing Spacing(double minSpacing) {
  return {minSpacing, {minSpacing + 12, minSpacing + 18, minSpacing + 24}};
}

// (label x, seconds) for every time label on screen of a 600-row view, for
// labels that need minSpacing pixels (the widest label and the gap); every
// label stands 20 rows above the bottom and reads "m:ss".
std::vector<std::pair<int, int>> TimeLabels(int n, std::uint32_t rate, int W, double zoom, int offsetX,
                                            double minSpacing = 36) {
  std::vector<std::pair<int, int>> labels;
  for (const Label& l : paint::TimeLabels(ViewOf(n, W, zoom, offsetX), 600, rate, Spacing(minSpacing))) {
    EXPECT_EQ(l.y, 580);
    const auto colon = l.text.find(L':');
    EXPECT_EQ(l.text.size(), colon + 3) << "two digits of seconds";
    const int seconds = std::stoi(l.text.substr(0, colon)) * 60 + std::stoi(l.text.substr(colon + 1));
    EXPECT_EQ(paint::TimeLabelText(seconds), l.text);
    labels.emplace_back(l.x, seconds);
  }
  return labels;
}

// How many label times a walk visits.
int TimeLabelVisits(int n, std::uint32_t rate, int W, double zoom, int offsetX, double minSpacing) {
  const Viewport view = ViewOf(n, W, zoom, offsetX);
  int first = 0;
  int last = 0;
  view.VisibleRange(first, last);
  int visits = 0;
  paint::ForEachTimeLabel(
      W, zoom, n, rate, minSpacing, first,
      [&](int i) {
        ++visits;
        return view.SampleToX(i);
      },
      [](int, int) {});
  return visits;
}

TEST(PaintGeometry, TimeLabelPositions) {
  // 60 s at 44100 Hz, zoom 1.0: 16.67 pixels per second, a label every
  // 10 s; none at 1:00, since 60 x 44100 is not below N.
  EXPECT_DOUBLE_EQ(paint::PixelsPerSecond(1000, 1.0, 2646000, 44100), 1000.0 / 60.0);
  EXPECT_EQ(TimeLabels(2646000, 44100, 1000, 1.0, 0),
            (std::vector<std::pair<int, int>>{{2, 0}, {168, 10}, {335, 20}, {502, 30}, {668, 40}, {835, 50}}));

  // Zoom 1.5, offset -250: 25 pixels per second, every 5 s; 0:05 is at
  // x = -125 and skipped; 0:50 lies at x = W, which still counts.
  EXPECT_EQ(paint::PixelsPerSecond(1000, 1.5, 2646000, 44100), 25.0);
  EXPECT_EQ(TimeLabels(2646000, 44100, 1000, 1.5, -250),
            (std::vector<std::pair<int, int>>{{2, 10}, {127, 15}, {252, 20}, {377, 25}, {502, 30}, {627, 35},
                                              {752, 40}, {877, 45}, {1002, 50}}));

  // 10 s at 8000 Hz across 800 pixels: every second.
  std::vector<std::pair<int, int>> everySecond;
  for (int t = 0; t < 10; ++t) everySecond.emplace_back(2 + 80 * t, t);
  EXPECT_EQ(TimeLabels(80000, 8000, 800, 1.0, 0), everySecond);

  // 10 minutes across 1000 pixels: every 30 s, 50 pixels apart.
  const auto tenMinutes = TimeLabels(600 * 44100, 44100, 1000, 1.0, 0);
  ASSERT_EQ(tenMinutes.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(tenMinutes[k], std::make_pair(2 + 50 * k, 30 * k));
}

TEST(PaintGeometry, LongFilesGetLongerLabelSteps) {
  struct Row {
    const char* name;
    double pps, minSpacing, seconds;
    std::int64_t step;
  };
  const Row rows[] = {
      {"60 s at 1000 px: 10 s labels 167 px apart", 1000.0 / 60, 36, 60, 10},
      {"10 min at 1000 px: 30 s labels 50 px apart", 1000.0 / 600, 36, 600, 30},
      {"1 h at 1000 px: 30 s would be 8 px, 300 s are 83", 1000.0 / 3600, 44, 3600, 300},
      {"4 h at 1000 px: 600 s would be 42 px, 900 s are 62", 1000.0 / 14400, 44, 14400, 900},
      {"1 h, narrower labels: 120 s are 33 px", 1000.0 / 3600, 20, 3600, 120},
      {"1 px a second: 30 s too close, 60 s fit", 1.0, 36, 10000, 60},
      {"1 s steps too close for wide labels: 5 s", 60, 70, 100, 5},
      {"10 M s at 1000 px: 123 hours", 1e-4, 44, 1e7, 123 * 3600},
      {"no width: one step past the file", 0, 36, 7200.5, 3 * 3600},
      {"hours needed beyond a short file: one step past it", 1e-4, 44, 100, 3600},
  };
  for (const Row& r : rows) EXPECT_EQ(paint::ReadableTimeLabelStep(r.pps, r.minSpacing, r.seconds), r.step) << r.name;

  // An hour of 44.1 kHz across 1000 pixels: 0:00, 5:00, ... 55:00, 83 apart.
  const auto hour = TimeLabels(3600 * 44100, 44100, 1000, 1.0, 0, 44);
  ASSERT_EQ(hour.size(), 12u);
  for (std::size_t k = 1; k < hour.size(); ++k) {
    EXPECT_EQ(hour[k].second, 300 * static_cast<int>(k));
    EXPECT_GE(hour[k].first - hour[k - 1].first, 44);
  }
}

TEST(PaintGeometry, TimeLabelsVisitOnlyWhatIsNearTheScreen) {
  // Every label time from 0 to the end, as the plain walk visits them: the
  // reference for which labels are drawn, and where.
  auto everyLabel = [](int n, std::uint32_t rate, int W, double zoom, int offsetX, double minSpacing) {
    const Viewport view = ViewOf(n, W, zoom, offsetX);
    const double rateD = rate;
    const std::int64_t step =
        paint::ReadableTimeLabelStep(paint::PixelsPerSecond(W, zoom, n, rate), minSpacing, n / rateD);
    std::vector<std::pair<int, int>> labels;
    for (std::int64_t t = 0; static_cast<double>(n) > static_cast<double>(t) * rateD; t += step) {
      const int x = view.SampleToX(geometry::ToInt32(static_cast<double>(t) * rateD));
      if (x >= 0 && x <= W) labels.emplace_back(x + paint::kTimeLabelDx, static_cast<int>(t));
    }
    return labels;
  };
  struct Row {
    int n;
    std::uint32_t rate;
    int W;
    double zoom;
    int offsetX;
  };
  const Row rows[] = {
      {2646000, 44100, 1000, 1.5, -250},  {2646000, 44100, 1000, 1.5 * 1.5 * 1.5, -1337},
      {158760000, 44100, 1000, 57.665, -28000}, {158760000, 44100, 1000, 1.0, 123},
      {10000000, 1, 1000, 38443.359375, -19221000}, {10000000, 1, 997, 0.1, 40},
      {10000000, 1, 1000, 3.0, 2147483000},   {2000000000, 7, 1, 1e6, -1000000},
      {44100, 44100, 0, 1.0, 0},              {2147483647, 1, 1200, 1e9, -2147483647},
  };
  // The labels of the walk itself (the view may add finer ones).
  auto walked = [](int n, std::uint32_t rate, int W, double zoom, int offsetX, double minSpacing) {
    const Viewport view = ViewOf(n, W, zoom, offsetX);
    int first = 0;
    int last = 0;
    view.VisibleRange(first, last);
    std::vector<std::pair<int, int>> labels;
    paint::ForEachTimeLabel(
        W, zoom, n, rate, minSpacing, first, [&](int i) { return view.SampleToX(i); },
        [&](int x, int t) { labels.emplace_back(x + paint::kTimeLabelDx, t); });
    return labels;
  };
  for (const Row& r : rows) {
    const int calls = TimeLabelVisits(r.n, r.rate, r.W, r.zoom, r.offsetX, 36);
    const auto labels = walked(r.n, r.rate, r.W, r.zoom, r.offsetX, 36);
    EXPECT_EQ(labels, everyLabel(r.n, r.rate, r.W, r.zoom, r.offsetX, 36))
        << r.n << " at " << r.rate << " Hz, W " << r.W << ", zoom " << r.zoom << ", offset " << r.offsetX;
    // The labels that fit, two before them and one after.
    EXPECT_LE(calls, std::max(r.W, 0) / 36 + 1 + 3) << r.n << " zoom " << r.zoom << " offset " << r.offsetX;
  }
}

// (label x, text) of every time label on screen of a 600-row view.
std::vector<std::pair<int, std::wstring>> LabelTexts(int n, std::uint32_t rate, int W, double zoom, int offsetX) {
  std::vector<std::pair<int, std::wstring>> labels;
  for (const Label& l : paint::TimeLabels(ViewOf(n, W, zoom, offsetX), 600, rate, Spacing(36))) {
    EXPECT_EQ(l.y, 580);
    labels.emplace_back(l.x, l.text);
  }
  return labels;
}

TEST(PaintGeometry, SubSecondLabelsWhereNoWholeSecondShows) {
  using Labels = std::vector<std::pair<int, std::wstring>>;
  struct Row {
    const char* name;
    int n;
    std::uint32_t rate;
    double zoom;
    int offsetX;
    Labels labels;
  };
  // 10 s at 8000 Hz across 800 pixels, as at 80 x zoom pixels a second.
  const double zoom7 = 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5;  // 1367 pixels a second
  const Row rows[] = {
      {"1.2 to 1.79 s: 0.5 s gives one label, 0.2 s three (1.2 s lies at x = 0)", 80000, 8000, zoom7, -1640,
       {{2, L"0:01.2"}, {275, L"0:01.4"}, {549, L"0:01.6"}}},
      {"1.6 to 2.19 s: the 0:02 label shows and stays, 0.2 s labels fill in either side", 80000, 8000, zoom7, -2187,
       {{2, L"0:01.6"}, {275, L"0:01.8"}, {548, L"0:02"}}},
      {"1.095 to 1.24 s: 0.2 s gives one label, 0.1 s two, in tenths", 80000, 8000, 70, -6132,
       {{30, L"0:01.1"}, {590, L"0:01.2"}}},
      {"1.23 to 1.31 s: 0.1 s gives one label, 0.05 s two", 80000, 8000, 125, -12300,
       {{202, L"0:01.25"}, {702, L"0:01.30"}}},
      {"1.25 to 1.30 s: 0.05 s puts its second label at x = W, cut off, so 0.02 s", 80000, 8000, 200, -20000,
       {{162, L"0:01.26"}, {482, L"0:01.28"}, {802, L"0:01.30"}}},
      {"1.123 to 1.131 s: thousandths", 80000, 8000, 1250, -112300, {{202, L"0:01.125"}, {702, L"0:01.130"}}},
      {"a sample wider than the view: the one label of the largest step", 8000, 8000, 1e5, -39999900,
       {{102, L"0:00.5"}}},
      {"8 Hz: no step finer than a sample, so no labels stacked on one sample; the middle sample's time instead",
       80, 8, 100, -9840, {{162, L"0:01.25"}}},
      {"nothing of the file on screen", 80000, 8000, zoom7, 5000, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(LabelTexts(r.n, r.rate, 800, r.zoom, r.offsetX), r.labels) << r.name;
}

TEST(PaintGeometry, SubSecondLabelsAtEveryZoomOfAnHour) {
  // An hour of 44.1 kHz across 1000 pixels, zoomed step by step about the
  // middle as far as the viewport goes: at least one label at every zoom,
  // at least two where they are sub-second ones, apart, and a walk that
  // costs the labels that fit.
  Viewport view = ViewOf(3600 * 44100, 1000, 1.0, 0);
  int subSecondViews = 0;
  for (int step = 0; step < 40; ++step, view = view.ZoomedInAt(500)) {
    const auto labels = paint::TimeLabels(view, 600, 44100, Spacing(36));
    const bool subSecond = !labels.empty() && labels[0].text.find(L'.') != std::wstring::npos;
    subSecondViews += subSecond;
    // The deepest views show about a millisecond: one label may be all
    // that fits.
    const double msOnScreen = 1000 * 3600 / view.zoom;
    ASSERT_GE(labels.size(), subSecond && msOnScreen > 2 ? 2u : 1u) << "zoom step " << step;
    for (std::size_t k = 1; k < labels.size(); ++k)
      EXPECT_GE(labels[k].x - labels[k - 1].x, subSecond ? 36 + 24 : 36) << "zoom step " << step;

    int first = 0, end = 0;
    view.VisibleRange(first, end);
    int visits = 0;
    const double spacing[3] = {48, 54, 60};
    paint::ForEachSubSecondLabel(
        1000, view.zoom, 3600 * 44100, 44100, spacing, first,
        [&](int i) {
          ++visits;
          return view.SampleToX(i);
        },
        [](int, std::int64_t, int) {});
    // Nine steps at most, each the labels that fit and four more.
    EXPECT_LE(visits, 9 * (1000 / 47 + 5)) << "zoom step " << step;
  }
  EXPECT_GE(subSecondViews, 10);
}

// A label's time in milliseconds, from its text ("m:ss", "m:ss.d", ...).
std::int64_t LabelMs(const std::wstring& text) {
  const auto colon = text.find(L':');
  const auto point = text.find(L'.');
  std::int64_t ms = (std::stoll(text.substr(0, colon)) * 60 + std::stoll(text.substr(colon + 1, 2))) * 1000;
  if (point != std::wstring::npos) {
    std::wstring fraction = text.substr(point + 1);
    fraction.resize(3, L'0');
    ms += std::stoll(fraction);
  }
  return ms;
}

int Decimals(const std::wstring& text) {
  const auto point = text.find(L'.');
  return point == std::wstring::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// n samples across W pixels, zoomed as many notches about the middle as
// the wheel zooms.
Viewport AboutTheMiddle(int n, int W, int notches) {
  Viewport view = ViewOf(n, W, 1.0, 0);
  for (int k = 0; k < notches; ++k) view = view.ZoomedInAt(W / 2);
  return view;
}

TEST(PaintGeometry, SubSecondStepsShowTheirDigits) {
  const std::pair<int, int> steps[] = {{500, 1}, {200, 1}, {100, 1}, {50, 2}, {20, 2}, {10, 2}, {5, 3}, {2, 3}, {1, 3}};
  for (auto [ms, decimals] : steps) EXPECT_EQ(paint::SubSecondDecimals(ms), decimals) << ms << " ms";
}

// Where the stated steps put one label across the view (0:30 of a minute
// at 10 and 15 notches, 29:59 of an hour at 21, 0:00 of a second at zoom
// 1), finer labels fill in either side of it; it stays where it was. Every
// label reads the time of the sample it stands at, two or more stand wholly
// in view, and they stand apart.
TEST(PaintGeometry, FinerLabelsFillInBetweenTheStatedOnes) {
  struct Row {
    const char* name;
    int n;
    int notches;
  };
  const Row rows[] = {
      {"a minute, 10 notches", 60 * 44100, 10},
      {"a minute, 15 notches", 60 * 44100, 15},
      {"an hour, 21 notches", 3600 * 44100, 21},
      {"a second at zoom 1", 44100, 0},
  };
  constexpr int W = 1200;
  const paint::TimeLabelSpacing spacing = Spacing(36);
  for (const Row& r : rows) {
    const Viewport view = AboutTheMiddle(r.n, W, r.notches);
    int first = 0;
    int last = 0;
    view.VisibleRange(first, last);
    std::vector<Label> stated;
    paint::ForEachTimeLabel(
        W, view.zoom, r.n, 44100, spacing.seconds, first, [&](int i) { return view.SampleToX(i); },
        [&](int x, int t) { stated.push_back({x + paint::kTimeLabelDx, 580, paint::TimeLabelText(t)}); });
    ASSERT_EQ(stated.size(), 1u) << r.name;

    const std::vector<Label> labels = paint::TimeLabels(view, 600, 44100, spacing);
    EXPECT_NE(std::find(labels.begin(), labels.end(), stated[0]), labels.end()) << r.name;
    int whole = 0;
    for (std::size_t k = 0; k < labels.size(); ++k) {
      const Label& l = labels[k];
      const int decimals = Decimals(l.text);
      EXPECT_EQ(l.x, view.SampleToX(static_cast<int>(LabelMs(l.text) * 44100 / 1000)) + paint::kTimeLabelDx)
          << r.name << ": " << std::string(l.text.begin(), l.text.end());
      whole += l.x + spacing.WidthOf(decimals) <= W;
      if (k > 0) {
        EXPECT_GE(l.x - labels[k - 1].x, spacing.Of(Decimals(labels[k - 1].text)) - 1) << r.name;
      }
    }
    EXPECT_GE(whole, 2) << r.name;
  }
}

// A finer label that would stand on an amplitude label ("-1.0" of a mono
// view 600 rows high, from row 592) is left out, and the step is the one
// that still shows two labels without it; a stated label stays where the
// rule puts it.
TEST(PaintGeometry, FinerLabelsKeepClearOfTheAmplitudeLabels) {
  using Labels = std::vector<std::pair<int, std::wstring>>;
  auto texts = [](const std::vector<Label>& labels) {
    Labels out;
    for (const Label& l : labels) out.emplace_back(l.x, l.text);
    return out;
  };
  const std::vector<CRect> minusOne = {CRect(5, 592, 30, 605)};
  paint::TimeLabelSpacing thirteenRows = Spacing(36);
  thirteenRows.rows = 13;
  paint::TimeLabelSpacing twelveRows = Spacing(36);
  twelveRows.rows = 12;
  // 1.2 to 1.79 s of 8000 Hz across 800 pixels: 0:01.2 at x = 2 would
  // cover it; one row less and it clears the box.
  const double zoom7 = 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5 * 1.5;
  const Viewport view = ViewOf(80000, 800, zoom7, -1640);
  EXPECT_EQ(texts(paint::TimeLabels(view, 600, 8000, thirteenRows, minusOne)),
            (Labels{{275, L"0:01.4"}, {549, L"0:01.6"}}));
  EXPECT_EQ(texts(paint::TimeLabels(view, 600, 8000, twelveRows, minusOne)),
            (Labels{{2, L"0:01.2"}, {275, L"0:01.4"}, {549, L"0:01.6"}}));
  // 0:00 of a minute at zoom 1 stands on it all the same.
  const std::vector<Label> minute = paint::TimeLabels(ViewOf(2646000, 1000, 1.0, 0), 600, 44100, thirteenRows, minusOne);
  ASSERT_FALSE(minute.empty());
  EXPECT_EQ(minute[0], (Label{2, 580, L"0:00"}));
}

// Where no time label shows, one label tells where the view is: the time
// of the sample nearest the middle, with the decimals it needs, at that
// sample. None where the view shows nothing of the file.
TEST(PaintGeometry, PositionLabelWhereNoTimeLabelShows) {
  struct Text {
    int i;
    std::uint32_t rate;
    const wchar_t* text;
  };
  const Text texts[] = {
      {1323001, 44100, L"0:30.00002"}, {1345050, 44100, L"0:30.5"},         {44099, 44100, L"0:00.99998"},
      {10, 8, L"0:01.25"},             {4000, 8000, L"0:00.5"},             {1, 8000, L"0:00.000125"},
      {2, 3, L"0:00.7"},               {2147483647, 1, L"35791394:07"},     {1, 4294967295u, L"0:00.0000000002"},
      {0, 44100, L"0:00"},
  };
  for (const Text& t : texts) EXPECT_EQ(paint::PositionLabelText(t.i, t.rate), t.text) << t.i << " at " << t.rate;

  // A minute zoomed 30, 35 and 60 notches about the middle of 1200 pixels
  // (60 stop as deep as the zoom goes): a sample or two, or none, in view.
  for (int notches : {30, 35, 60}) {
    const Viewport view = AboutTheMiddle(60 * 44100, 1200, notches);
    const std::vector<Label> labels = paint::TimeLabels(view, 600, 44100, Spacing(36));
    ASSERT_EQ(labels.size(), 1u) << notches << " notches";
    int first = 0;
    int last = 0;
    view.VisibleRange(first, last);
    int nearest = first;
    for (int i = first - 2; i <= last + 2; ++i)
      if (std::abs(view.MappedX(i) - 600) < std::abs(view.MappedX(nearest) - 600)) nearest = i;
    EXPECT_EQ(labels[0].text, paint::PositionLabelText(nearest, 44100)) << notches << " notches";
    // At its sample, or as far left as keeps its text in view.
    const int width = 36 - 8 + 12 + 6 * (Decimals(labels[0].text) - 1);
    EXPECT_EQ(labels[0].x, std::min(view.SampleToX(nearest) + paint::kTimeLabelDx, 1200 - width))
        << notches << " notches";
    EXPECT_EQ(labels[0].y, 580);
  }
  // Samples 150000 pixels apart, sample 100 (2.27 ms) nearest the middle
  // at x = 1190: the label moves left as far as its text needs (36 - 8
  // pixels for "m:ss", 12 for ".d", 6 for each further digit). Nothing of
  // the file in view, no label.
  const Viewport edge = ViewOf(441000, 1200, 55125000.0, -14998810);
  ASSERT_EQ(edge.SampleToX(100), 1190);
  EXPECT_EQ(paint::TimeLabels(edge, 600, 44100, Spacing(36)), (std::vector<Label>{{1136, 580, L"0:00.00227"}}));
  EXPECT_TRUE(paint::TimeLabels(ViewOf(441000, 1200, 55125000.0, 5000), 600, 44100, Spacing(36)).empty());
  EXPECT_TRUE(paint::TimeLabels(ViewOf(441000, 1200, 1.0, -5000), 600, 44100, Spacing(36)).empty());
}

TEST(PaintGeometry, TimeLabelsEndWithoutSampleRate) {
  EXPECT_TRUE(TimeLabels(44100, 0, 1000, 1.0, 0).empty());
  EXPECT_TRUE(TimeLabels(0, 44100, 1000, 1.0, 0).empty());
}

TEST(PaintGeometry, BandRect) {
  EXPECT_EQ(paint::BandRect(300, 120, 600), CRect(120, 0, 300, 600));
  EXPECT_EQ(paint::BandRect(120, 300, 600), CRect(120, 0, 300, 600));
  EXPECT_TRUE(paint::BandRect(250, 250, 600).IsRectEmpty());
}

}  // namespace
