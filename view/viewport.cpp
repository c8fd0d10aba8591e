// The view's viewport operations: forwards to the Viewport value made of
// its members.

#include "view/tessival_view.h"

// Each call builds a fresh value from the members, with frames taken from Frames() and client from
// the last paint's rectangle.
Viewport CTessivalView::viewport() const {
  Viewport v;
  v.zoom = m_zoomFactor;
  v.offsetX = m_offsetX;
  v.offsetY = m_offsetY;
  v.client = m_clientRect;
  v.frames = Frames();
  return v;
}

// Only zoom and the two offsets are written back; client and frames are not stored here, because
// viewport() rebuilds them from the members on every call.
void CTessivalView::setViewport(const Viewport& v) {
  m_zoomFactor = v.zoom;
  m_offsetX = v.offsetX;
  m_offsetY = v.offsetY;
}

int CTessivalView::clientWidth() const { return viewport().Width(); }

int CTessivalView::SampleToX(int i) const { return viewport().SampleToX(i); }

void CTessivalView::GetVisibleRange(int& start, int& end) const { viewport().VisibleRange(start, end); }

void CTessivalView::ResetView() { setViewport(viewport().Reset()); }

// A zoom step that ZoomedInAt refuses returns the viewport unchanged, so writing it back leaves
// the members as they were.
void CTessivalView::ZoomInAt(int anchorX) { setViewport(viewport().ZoomedInAt(anchorX)); }

void CTessivalView::ZoomOutAt(int anchorX) { setViewport(viewport().ZoomedOutAt(anchorX)); }

void CTessivalView::PanBy(int dx) { setViewport(viewport().PannedBy(dx)); }
