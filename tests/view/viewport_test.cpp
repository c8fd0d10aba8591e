#include <gtest/gtest.h>

#include <climits>

#include "view/geometry.h"
#include "view/viewport.h"

namespace {

// n frames and a client width w, as after a paint.
Viewport MakeView(std::size_t n, int w, int h = 300) {
  Viewport v;
  v.frames = n;
  v.client = CRect(0, 0, w, h);
  return v;
}

std::pair<int, int> Range(const Viewport& v) {
  int s = -7, e = -7;
  v.VisibleRange(s, e);
  return {s, e};
}

TEST(Geometry, ConversionRule) {
  using geometry::ToInt32;
  EXPECT_EQ(ToInt32(459.99999999999994), 459);
  EXPECT_EQ(ToInt32(-0.25), 0);
  EXPECT_EQ(ToInt32(-1.75), -1);
  EXPECT_EQ(ToInt32(2147483647.9), 2147483647);
  EXPECT_EQ(ToInt32(-2147483648.9), INT_MIN);
  EXPECT_EQ(ToInt32(2147483648.0), INT_MIN);
  EXPECT_EQ(ToInt32(-2147483649.0), INT_MIN);
  EXPECT_EQ(ToInt32(0.0 / 0.0), INT_MIN);
  EXPECT_EQ(ToInt32(1.0 / 0.0), INT_MIN);
  EXPECT_EQ(ToInt32(-1.0 / 0.0), INT_MIN);
}

TEST(Viewport, RangesAndMappingOfTheWorkedExamples) {
  struct Row {
    double zoom;
    int offset;
    int start, end;
  };
  // N = 800, W = 400.
  const Row rows[] = {
      {1.0, 0, 0, 800},
      {1.0, 170, 0, 459},  // 459.99999999999994 truncates
      {1.0, 500, 0, -200},
      {1.0, -1000, 2000, 800},
      {1.5, -100, 133, 666},
  };
  for (const auto& r : rows) {
    Viewport v = MakeView(800, 400);
    v.zoom = r.zoom;
    v.offsetX = r.offset;
    EXPECT_EQ(Range(v), std::make_pair(r.start, r.end)) << r.zoom << " " << r.offset;
  }

  Viewport v = MakeView(800, 400);
  EXPECT_EQ(v.SampleToX(0), 0);
  EXPECT_EQ(v.SampleToX(400), 200);
  EXPECT_EQ(v.SampleToX(799), 399);
  v.zoom = 1.5;
  v.offsetX = -100;
  EXPECT_EQ(v.SampleToX(133), 0);  // q = -0.25
  EXPECT_EQ(v.SampleToX(134), 0);  // q = 0.5
  EXPECT_EQ(v.SampleToX(666), 399);
  EXPECT_EQ(v.SampleToX(667), 400);
}

TEST(Viewport, EmptyWidthAndEmptyChannelGiveEmptyRanges) {
  EXPECT_EQ(Range(MakeView(800, 0)), std::make_pair(0, INT_MIN));
  EXPECT_EQ(Range(MakeView(0, 400)), std::make_pair(0, 0));
}

TEST(Viewport, ZoomSequencesAboutAnAnchor) {
  // The same steps with nothing loaded and with N = 800 across W = 400: the
  // guard against leaving the 32-bit range changes no step that stays in it.
  for (const Viewport start : {Viewport(), MakeView(800, 400)}) {
    Viewport v = start;
    auto state = [&] { return std::make_pair(v.zoom, v.offsetX); };
    v = v.ZoomedInAt(200);
    EXPECT_EQ(state(), std::make_pair(1.5, -100)) << start.frames;
    v = v.ZoomedInAt(200);
    EXPECT_EQ(state(), std::make_pair(2.25, -250)) << start.frames;
    v = v.ZoomedOutAt(200);
    EXPECT_EQ(state(), std::make_pair(1.5, -99)) << start.frames;
    v = v.ZoomedOutAt(200);
    EXPECT_EQ(state(), std::make_pair(1.0, 0)) << start.frames;
    v = v.ZoomedOutAt(200);
    EXPECT_EQ(state(), std::make_pair(0.6666666666666666, 66)) << start.frames;

    const Viewport k = start.ZoomedInAt(0);  // key anchor before the first paint
    EXPECT_EQ(std::make_pair(k.zoom, k.offsetX), std::make_pair(1.5, 0)) << start.frames;
  }
}

TEST(Viewport, ZoomOutFloorsAtOneTenth) {
  Viewport v;
  const double expected[] = {0.6666666666666666, 0.4444444444444444, 0.2962962962962963, 0.19753086419753085,
                             0.1316872427983539, 0.1, 0.1};
  for (double e : expected) {
    v = v.ZoomedOutAt(123);
    EXPECT_EQ(v.zoom, e);
  }
  for (auto [before, after] : {std::pair{43, 42}, std::pair{-43, -42}}) {
    v.zoom = 0.1;
    v.offsetX = before;
    v = v.ZoomedOutAt(777);
    EXPECT_EQ(v.zoom, 0.1);
    EXPECT_EQ(v.offsetX, after);
  }
}

TEST(Viewport, OffsetsLeavingTheIntRangeAndWrappingPans) {
  // Nothing loaded: nothing is mapped, and the 40th step stores the offset
  // that left the range as -2147483648.
  Viewport v;
  for (int i = 0; i < 39; ++i) v = v.ZoomedInAt(200);
  EXPECT_NE(v.offsetX, INT_MIN);
  v = v.ZoomedInAt(200);
  EXPECT_EQ(v.offsetX, INT_MIN);
  v = v.PannedBy(-1);
  EXPECT_EQ(v.offsetX, INT_MAX);
  v = v.PannedBy(1);
  EXPECT_EQ(v.offsetX, INT_MIN);

  // N = 800 across 400 pixels: the 40th step is not taken.
  Viewport loaded = MakeView(800, 400);
  for (int i = 0; i < 39; ++i) loaded = loaded.ZoomedInAt(200);
  const Viewport deepest = loaded.ZoomedInAt(200);
  EXPECT_EQ(deepest.zoom, loaded.zoom);
  EXPECT_EQ(deepest.offsetX, loaded.offsetX);
  EXPECT_NE(deepest.offsetX, INT_MIN);
}

// The sample under client column a, in seconds at rate: the inverse of the
// mapping.
double SecondsAt(const Viewport& v, int a, double rate) {
  const double n = static_cast<double>(v.frames);
  return (a - v.offsetX) / (v.Width() * v.zoom) * n / rate;
}

TEST(Viewport, DeepZoomKeepsThePictureAndZoomingOutRetraces) {
  // The first channel of an hour of 44.1 kHz across 1000 pixels, zoomed 60
  // steps about the left edge (the offset stays 0, the last sample's x
  // grows), the middle (as the keys do) and the right edge.
  constexpr double kRate = 44100;
  const Viewport start = MakeView(3600 * 44100, 1000);
  struct Row {
    int anchor;
    int taken;  // steps that change the view
  };
  for (const Row r : {Row{0, 35}, Row{500, 37}, Row{1000, 35}}) {
    Viewport v = start;
    int taken = 0;
    for (int i = 0; i < 60; ++i) {
      const Viewport next = v.ZoomedInAt(r.anchor);
      if (next.zoom != v.zoom) ++taken;
      v = next;
      // Every step keeps samples on screen, mapped in order: the picture
      // never blanks.
      int first = 0, end = 0;
      v.VisibleRange(first, end);
      ASSERT_LT(first, end) << "anchor " << r.anchor << " after " << i + 1 << " steps";
      const int x0 = v.SampleToX(first), x1 = v.SampleToX(end - 1);
      ASSERT_TRUE(x0 != INT_MIN && x0 <= x1 && x1 >= 0 && x1 <= 1000)
          << x0 << ".." << x1 << " anchor " << r.anchor << " after " << i + 1 << " steps";
    }
    EXPECT_EQ(taken, r.taken) << "anchor " << r.anchor;
    // Each step truncates the offset by less than a pixel, 3.6 s / zoom:
    // all of them together move the anchor by less than 7.2 s.
    EXPECT_NEAR(SecondsAt(v, r.anchor, kRate), r.anchor * 3.6, 7.2) << "anchor " << r.anchor;
  }

  // In 60 steps about the middle, back out 50: 37 retrace the way in, the
  // rest stop at the floor, where the hour spans 100 pixels about the
  // middle.
  Viewport v = start;
  for (int i = 0; i < 60; ++i) v = v.ZoomedInAt(500);
  for (int i = 0; i < 50; ++i) v = v.ZoomedOutAt(500);
  EXPECT_EQ(v.zoom, Viewport::kMinZoom);
  EXPECT_NEAR(v.offsetX, 450, 1);

  // Exactly as many steps out as were taken in come back to the start.
  v = start;
  for (int i = 0; i < 60; ++i) v = v.ZoomedInAt(500);
  for (int i = 0; i < 37; ++i) v = v.ZoomedOutAt(500);
  EXPECT_NEAR(v.zoom, 1.0, 1e-9);
  EXPECT_NEAR(v.offsetX, 0, 2);
}

TEST(Viewport, WalkBoundsOfTheTraceExamples) {
  struct Row {
    double zoom;
    int offset;
    int start, end;
  };
  // N = 44100, W = 1000.
  const Row rows[] = {{1.0, 0, 0, 44100}, {1.0, -5000, 220500, 44100}, {1.0, 1200, 0, -8820}};
  for (const auto& r : rows) {
    Viewport v = MakeView(44100, 1000);
    v.zoom = r.zoom;
    v.offsetX = r.offset;
    EXPECT_EQ(Range(v), std::make_pair(r.start, r.end));
  }
  Viewport v = MakeView(44100, 1000);
  v.zoom = 1.5;
  v.offsetX = -250;
  EXPECT_EQ(v.SampleToX(7350), 0);
  EXPECT_EQ(v.SampleToX(36749), 999);
  v.zoom = 1.0;
  v.offsetX = 300;
  EXPECT_EQ(v.SampleToX(30868), 999);
  EXPECT_EQ(v.SampleToX(30870), 1000);
}

}  // namespace
