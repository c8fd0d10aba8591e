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
  Viewport v;
  auto state = [&] { return std::make_pair(v.zoom, v.offsetX); };
  v = v.ZoomedInAt(200);
  EXPECT_EQ(state(), std::make_pair(1.5, -100));
  v = v.ZoomedInAt(200);
  EXPECT_EQ(state(), std::make_pair(2.25, -250));
  v = v.ZoomedOutAt(200);
  EXPECT_EQ(state(), std::make_pair(1.5, -99));
  v = v.ZoomedOutAt(200);
  EXPECT_EQ(state(), std::make_pair(1.0, 0));
  v = v.ZoomedOutAt(200);
  EXPECT_EQ(state(), std::make_pair(0.6666666666666666, 66));

  const Viewport k = Viewport().ZoomedInAt(0);  // key anchor before the first paint
  EXPECT_EQ(std::make_pair(k.zoom, k.offsetX), std::make_pair(1.5, 0));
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
  Viewport v;
  for (int i = 0; i < 39; ++i) v = v.ZoomedInAt(200);
  EXPECT_NE(v.offsetX, INT_MIN);
  v = v.ZoomedInAt(200);
  EXPECT_EQ(v.offsetX, INT_MIN);
  v = v.PannedBy(-1);
  EXPECT_EQ(v.offsetX, INT_MAX);
  v = v.PannedBy(1);
  EXPECT_EQ(v.offsetX, INT_MIN);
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
