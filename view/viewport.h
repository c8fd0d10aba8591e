#pragma once
// The viewport as a value: which samples are on screen and at which x, and
// what zooming and panning make of it. Plain arithmetic on five numbers, no
// window and no drawing: the view keeps these in its members and forwards
// its viewport operations here.
//
// Doubles become 32-bit integers by the rule of geometry.h (truncation
// toward zero; out of range is -2147483648), one rounded operation at a
// time in the order written; offsets and pans wrap in 32 bits.

#include <cstddef>

#include "platform/core/types.h"
#include "view/geometry.h"

struct Viewport {
  static constexpr double kZoomStep = 1.5;
  static constexpr double kMinZoom = 0.1;

  double zoom = 1.0;    // never below kMinZoom
  int offsetX = 0;      // x of sample 0; positive shifts the waveform right
  int offsetY = 0;      // vertical shift of the centre rows
  CRect client;         // client rectangle of the last paint
  std::size_t frames = 0;  // N, the samples of one channel

  int Width() const { return geometry::WrapSub(client.right, client.left); }

  // x = trunc(i / N x W x zoom + offsetX). Never decreases with i.
  // N = 800, W = 400, zoom 1.5, offset -100: sample 133 at x = 0 (q = -0.25
  // truncates to 0), sample 667 at x = 400.
  int SampleToX(int i) const { return geometry::ToInt32(MappedX(static_cast<double>(i))); }

  // The samples whose x may lie on screen: start = trunc(-offsetX / (W x
  // zoom) x N), end = trunc((right - offsetX - left) / (W x zoom) x N),
  // start raised to 0 and end lowered to N. No samples: 0, 0. The range is
  // empty (end <= start) when nothing is on screen.
  void VisibleRange(int& start, int& end) const {
    if (frames == 0) {
      start = 0;
      end = 0;
    } else {
      const double n = static_cast<double>(frames);
      const double d = static_cast<double>(Width()) * zoom;
      double q = static_cast<double>(geometry::WrapNeg(offsetX)) / d;
      q = q * n;
      start = geometry::ToInt32(q);
      const int numerator = geometry::WrapSub(geometry::WrapSub(client.right, offsetX), client.left);
      q = static_cast<double>(numerator) / d;
      q = q * n;
      end = geometry::ToInt32(q);
    }
    if (start < 0) start = 0;
    if (static_cast<std::size_t>(end > 0 ? end : 0) > frames) end = static_cast<int>(frames);
  }

  // Zoom 1.0, offsets 0.
  Viewport Reset() const {
    Viewport v = *this;
    v.zoom = 1.0;
    v.offsetX = 0;
    v.offsetY = 0;
    return v;
  }

  // Zoom by 1.5 about anchorX: the sample under the anchor stays there, up
  // to the truncation. From zoom 1, offset 0 about 200: 1.5, -100; again:
  // 2.25, -250.
  //
  // With samples loaded, a step that would carry the mapping out of the
  // 32-bit range (the new offset, or the x of the first or the last sample)
  // is not taken: the viewport comes back as it was, so the deepest zoom
  // keeps its picture and zooming out retraces the way in. An hour of 44.1
  // kHz at 1000 pixels zoomed about the middle stops after 37 steps, where
  // the 38th would put sample 0 at x = -2.5e9. Without samples nothing is
  // mapped and every step is taken (the offset may then leave the range and
  // read -2147483648).
  Viewport ZoomedInAt(int anchorX) const {
    const Viewport v = ZoomedTo(zoom * kZoomStep, anchorX);
    if (frames == 0) return v;
    // Sample 0 lies at the offset itself.
    const bool fits = geometry::FitsInt32(ZoomedOffset(v.zoom, anchorX)) &&
                      geometry::FitsInt32(v.MappedX(static_cast<double>(frames - 1)));
    return fits ? v : *this;
  }
  // Zoom by 1 / 1.5 about anchorX, never below 0.1. The offset is
  // recomputed even at the floor, which can move it one pixel toward zero.
  Viewport ZoomedOutAt(int anchorX) const {
    double z = zoom / kZoomStep;
    if (z < kMinZoom) z = kMinZoom;
    return ZoomedTo(z, anchorX);
  }

  Viewport PannedBy(int dx) const {
    Viewport v = *this;
    v.offsetX = geometry::WrapAdd(offsetX, dx);
    return v;
  }

  // The x of sample i before the conversion: i / N x W x zoom + offsetX.
  // Never decreases with i (for W >= 0 and zoom > 0); SampleToX is this
  // converted, so x < 0 exactly where it is at most -1, and x >= W where
  // it is at least W.
  double MappedX(double i) const {
    double q = i / static_cast<double>(frames);
    q = q * static_cast<double>(Width());
    q = q * zoom;
    q = q + static_cast<double>(offsetX);
    return q;
  }

 private:

  // Every x moves to a + (x - a) x newZoom / oldZoom: offset' =
  // trunc(offset x new / old - (new - old) x a / old).
  double ZoomedOffset(double newZoom, int anchorX) const {
    double p = static_cast<double>(offsetX) * newZoom;
    p = p / zoom;
    double r = newZoom - zoom;
    r = r * static_cast<double>(anchorX);
    r = r / zoom;
    return p - r;
  }

  Viewport ZoomedTo(double newZoom, int anchorX) const {
    Viewport v = *this;
    v.zoom = newZoom;
    v.offsetX = geometry::ToInt32(ZoomedOffset(newZoom, anchorX));
    return v;
  }
};
