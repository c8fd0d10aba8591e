// The view's own state: construction values, and what its viewport
// operations change (the arithmetic itself is the viewport's, tested on the
// value).

#include <gtest/gtest.h>

#include "view/tessival_view.h"

namespace {

TEST(ViewState, ResetTouchesOnlyZoomAndOffsets) {
  CTessivalView v;
  v.m_zoomFactor = 3.0;
  v.m_offsetX = 17;
  v.m_offsetY = 4;
  v.m_bSelecting = TRUE;
  v.m_selStart = CPoint(5, 6);
  v.m_selEnd = CPoint(7, 8);
  v.m_bChannelToggle = FALSE;
  // Only zoom and both offsets return to their initial values; the selection and channel toggle
  // set above must survive the reset.
  v.ResetView();
  EXPECT_EQ(v.m_zoomFactor, 1.0);
  EXPECT_EQ(v.m_offsetX, 0);
  EXPECT_EQ(v.m_offsetY, 0);
  EXPECT_EQ(v.m_bSelecting, TRUE);
  EXPECT_EQ(v.m_selStart, CPoint(5, 6));
  EXPECT_EQ(v.m_selEnd, CPoint(7, 8));
  EXPECT_EQ(v.m_bChannelToggle, FALSE);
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

TEST(ViewState, ViewportOperationsForwardToTheMembers) {
  CTessivalView v;
  v.m_wavHeader.numChannels = 1;
  v.m_audioData.resize(800);
  // The expected numbers below assume 800 mono frames mapped across the 400-pixel client width.
  v.SeparateChannels();
  v.m_clientRect = CRect(0, 0, 400, 300);
  // Zooming about column 200 scales by 1.5 and keeps that column's sample fixed, so the offset
  // becomes 200 - 200*1.5 = -100.
  v.ZoomInAt(200);
  EXPECT_EQ(v.m_zoomFactor, 1.5);
  EXPECT_EQ(v.m_offsetX, -100);
  v.PanBy(-20);
  EXPECT_EQ(v.m_offsetX, -120);
  // 667/800*400*1.5 - 120 = 380.25, truncated to 380.
  EXPECT_EQ(v.SampleToX(667), 380);
  int start = 0;
  int end = 0;
  v.GetVisibleRange(start, end);
  // Columns 0 and 400 map back to 120/600*800 = 160 and 520/600*800 = 693.3, truncated to 693.
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(160, 693));
  v.ZoomOutAt(0);
  EXPECT_EQ(v.m_zoomFactor, 1.0);
  // Zooming out about column 0 divides the offset by 1.5: -120/1.5 = -80.
  EXPECT_EQ(v.m_offsetX, -80);
}

}  // namespace
