// The viewport: which samples are on screen and at which x.

#include "view/geometry.h"
#include "view/tessival_view.h"

using geometry::ToInt32;
using geometry::WrapAdd;
using geometry::WrapNeg;
using geometry::WrapSub;

namespace {
constexpr double kZoomStep = 1.5;
constexpr double kMinZoom = 0.1;
}  // namespace

int CTessivalView::clientWidth() const { return WrapSub(m_clientRect.right, m_clientRect.left); }

int CTessivalView::frameCount() const { return static_cast<int>(m_leftChannel.size()); }

int CTessivalView::SampleToX(int i) const {
  double q = static_cast<double>(i) / static_cast<double>(m_leftChannel.size());
  q = q * static_cast<double>(clientWidth());
  q = q * m_zoomFactor;
  q = q + static_cast<double>(m_offsetX);
  return ToInt32(q);
}

void CTessivalView::GetVisibleRange(int& start, int& end) const {
  const double n = static_cast<double>(m_leftChannel.size());
  if (m_leftChannel.empty()) {
    start = 0;
    end = 0;
  } else {
    const double d = static_cast<double>(clientWidth()) * m_zoomFactor;
    double q = static_cast<double>(WrapNeg(m_offsetX)) / d;
    q = q * n;
    start = ToInt32(q);

    const int numerator = WrapSub(WrapSub(m_clientRect.right, m_offsetX), m_clientRect.left);
    q = static_cast<double>(numerator) / d;
    q = q * n;
    end = ToInt32(q);
  }
  if (start < 0) start = 0;
  if (end > frameCount()) end = frameCount();
}

void CTessivalView::ResetView() {
  m_zoomFactor = 1.0;
  m_offsetX = 0;
  m_offsetY = 0;
}

namespace {

// The offset that keeps the sample under the anchor at the same x when the
// zoom goes from oldZoom to newZoom: every x moves to
// a + (x - a) * newZoom / oldZoom, up to the truncation. Recomputed even
// when the zoom did not change (the floor), which can move the offset one
// pixel toward zero.
int OffsetAfterZoom(int offsetX, double oldZoom, double newZoom, int anchorX) {
  double p = static_cast<double>(offsetX) * newZoom;
  p = p / oldZoom;
  double r = newZoom - oldZoom;
  r = r * static_cast<double>(anchorX);
  r = r / oldZoom;
  return ToInt32(p - r);
}

}  // namespace

void CTessivalView::ZoomInAt(int anchorX) {
  const double oldZoom = m_zoomFactor;
  const double newZoom = oldZoom * kZoomStep;
  m_zoomFactor = newZoom;
  m_offsetX = OffsetAfterZoom(m_offsetX, oldZoom, newZoom, anchorX);
}

void CTessivalView::ZoomOutAt(int anchorX) {
  const double oldZoom = m_zoomFactor;
  double newZoom = oldZoom / kZoomStep;
  if (newZoom < kMinZoom) newZoom = kMinZoom;
  m_zoomFactor = newZoom;
  m_offsetX = OffsetAfterZoom(m_offsetX, oldZoom, newZoom, anchorX);
}

void CTessivalView::PanBy(int dx) { m_offsetX = WrapAdd(m_offsetX, dx); }
