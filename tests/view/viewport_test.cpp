#include <gtest/gtest.h>

#include <climits>

#include "view/geometry.h"
#include "view/tessival_view.h"

namespace {

// A view with n frames of silence and a client width w, as after a paint.
void MakeView(CTessivalView& v, std::size_t n, int w, int h = 300) {
  v.m_leftChannel.resize(n);
  v.m_clientRect = CRect(0, 0, w, h);
}

std::pair<int, int> Range(const CTessivalView& v) {
  int s = -7, e = -7;
  v.GetVisibleRange(s, e);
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
    CTessivalView v;
    MakeView(v, 800, 400);
    v.m_zoomFactor = r.zoom;
    v.m_offsetX = r.offset;
    EXPECT_EQ(Range(v), std::make_pair(r.start, r.end)) << r.zoom << " " << r.offset;
  }

  CTessivalView v;
  MakeView(v, 800, 400);
  EXPECT_EQ(v.SampleToX(0), 0);
  EXPECT_EQ(v.SampleToX(400), 200);
  EXPECT_EQ(v.SampleToX(799), 399);
  v.m_zoomFactor = 1.5;
  v.m_offsetX = -100;
  EXPECT_EQ(v.SampleToX(133), 0);  // q = -0.25
  EXPECT_EQ(v.SampleToX(134), 0);  // q = 0.5
  EXPECT_EQ(v.SampleToX(666), 399);
  EXPECT_EQ(v.SampleToX(667), 400);
}

TEST(Viewport, EmptyWidthAndEmptyChannelGiveEmptyRanges) {
  CTessivalView v;
  MakeView(v, 800, 0);
  EXPECT_EQ(Range(v), std::make_pair(0, INT_MIN));
  CTessivalView empty;
  empty.m_clientRect = CRect(0, 0, 400, 300);
  EXPECT_EQ(Range(empty), std::make_pair(0, 0));
}

TEST(Viewport, ZoomSequencesAboutAnAnchor) {
  CTessivalView v;
  auto state = [&] { return std::make_pair(v.m_zoomFactor, v.m_offsetX); };
  v.ZoomInAt(200);
  EXPECT_EQ(state(), std::make_pair(1.5, -100));
  v.ZoomInAt(200);
  EXPECT_EQ(state(), std::make_pair(2.25, -250));
  v.ZoomOutAt(200);
  EXPECT_EQ(state(), std::make_pair(1.5, -99));
  v.ZoomOutAt(200);
  EXPECT_EQ(state(), std::make_pair(1.0, 0));
  v.ZoomOutAt(200);
  EXPECT_EQ(state(), std::make_pair(0.6666666666666666, 66));

  CTessivalView k;
  k.ZoomInAt(0);  // key anchor before the first paint
  EXPECT_EQ(std::make_pair(k.m_zoomFactor, k.m_offsetX), std::make_pair(1.5, 0));
}

TEST(Viewport, ZoomOutFloorsAtOneTenth) {
  CTessivalView v;
  const double expected[] = {0.6666666666666666, 0.4444444444444444, 0.2962962962962963, 0.19753086419753085,
                             0.1316872427983539, 0.1, 0.1};
  for (double e : expected) {
    v.ZoomOutAt(123);
    EXPECT_EQ(v.m_zoomFactor, e);
  }
  for (auto [before, after] : {std::pair{43, 42}, std::pair{-43, -42}}) {
    v.m_zoomFactor = 0.1;
    v.m_offsetX = before;
    v.ZoomOutAt(777);
    EXPECT_EQ(v.m_zoomFactor, 0.1);
    EXPECT_EQ(v.m_offsetX, after);
  }
}

TEST(Viewport, OffsetsLeavingTheIntRangeAndWrappingPans) {
  CTessivalView v;
  for (int i = 0; i < 39; ++i) v.ZoomInAt(200);
  EXPECT_NE(v.m_offsetX, INT_MIN);
  v.ZoomInAt(200);
  EXPECT_EQ(v.m_offsetX, INT_MIN);
  v.PanBy(-1);
  EXPECT_EQ(v.m_offsetX, INT_MAX);
  v.PanBy(1);
  EXPECT_EQ(v.m_offsetX, INT_MIN);
}

TEST(Viewport, ResetTouchesOnlyZoomAndOffsets) {
  CTessivalView v;
  v.m_zoomFactor = 3.0;
  v.m_offsetX = 17;
  v.m_offsetY = 4;
  v.m_bSelecting = TRUE;
  v.m_selStart = CPoint(5, 6);
  v.m_selEnd = CPoint(7, 8);
  v.m_bChannelToggle = FALSE;
  v.ResetView();
  EXPECT_EQ(v.m_zoomFactor, 1.0);
  EXPECT_EQ(v.m_offsetX, 0);
  EXPECT_EQ(v.m_offsetY, 0);
  EXPECT_EQ(v.m_bSelecting, TRUE);
  EXPECT_EQ(v.m_selStart, CPoint(5, 6));
  EXPECT_EQ(v.m_selEnd, CPoint(7, 8));
  EXPECT_EQ(v.m_bChannelToggle, FALSE);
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
    CTessivalView v;
    MakeView(v, 44100, 1000);
    v.m_zoomFactor = r.zoom;
    v.m_offsetX = r.offset;
    EXPECT_EQ(Range(v), std::make_pair(r.start, r.end));
  }
  CTessivalView v;
  MakeView(v, 44100, 1000);
  v.m_zoomFactor = 1.5;
  v.m_offsetX = -250;
  EXPECT_EQ(v.SampleToX(7350), 0);
  EXPECT_EQ(v.SampleToX(36749), 999);
  v.m_zoomFactor = 1.0;
  v.m_offsetX = 300;
  EXPECT_EQ(v.SampleToX(30868), 999);
  EXPECT_EQ(v.SampleToX(30870), 1000);
}

TEST(ViewConstruction, InitialValues) {
  CTessivalView v;
  EXPECT_TRUE(v.m_audioData.empty() && v.m_leftChannel.empty() && v.m_rightChannel.empty());
  EXPECT_EQ(v.m_wavHeader.numChannels, 0);
  EXPECT_EQ(v.m_wavHeader.sampleRate, 0u);
  EXPECT_EQ(v.m_zoomFactor, 1.0);
  EXPECT_EQ(v.m_offsetX, 0);
  EXPECT_EQ(v.m_clientRect, CRect(0, 0, 0, 0));
  EXPECT_EQ(v.m_bChannelToggle, 1);
  EXPECT_EQ(v.m_bDragging, 0);
  EXPECT_EQ(v.m_bSelecting, 0);
}

}  // namespace
