#pragma once
// What the drawing objects hold, and the seam between CDC and the surfaces
// that are not memory: shared by dc.cpp, text.cpp and the window layer's
// painter_dc.cpp. Plain C++: no Qt here.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"

// A surface's scale r maps the coordinates the program draws in (logical
// pixels) to the pixels of its bitmap or device (device pixels). The rules,
// which every primitive follows:
// - A coordinate v becomes floor(v r + 1/2): halves go up, so that v and
//   v + 1 land round(r) or round(r) +- 1 apart and a shape from a to b
//   covers device a' .. b' - 1. Two shapes that meet at b meet at b' in
//   device pixels too: no gap and no overlap. At r = 1 every coordinate is
//   itself, so every primitive is the same as without a scale.
// - Fills and block copies cover the device rectangle of their corners.
// - Lines run between the device points of their ends. Across the line a
//   pen of width w covers the device pixels of its logical run at the start
//   point, D(c - b) .. D(c - b + w) - 1 with b = (w - 1) / 2 and c the row
//   (or column) it starts on, and at least max(1, round(w r)) of them:
//   columns one logical pixel apart meet with no gap, and a line is never
//   thinner than round(w r) (raster.h widens it); the dotted
//   pattern's dots and gaps are round(r) times as long (at least 1 x).
// - Text is laid out in logical pixels with the font's own size (the
//   extents the program measures are the same at every r) and rendered at
//   round(pixels r), each line's cell starting at the device point of its
//   logical corner; the background cell fills the device rectangle of the
//   logical cell.
namespace gdiscale {
inline int ToDevice(std::int64_t v, double r) {
  if (r == 1.0) return static_cast<int>(v);
  const double d = std::floor(static_cast<double>(v) * r + 0.5);
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}
// max(1, round(n r)) for a length n >= 1: pen widths and dot lengths.
inline int Length(int n, double r) {
  if (r == 1.0) return n;
  const double d = std::floor(static_cast<double>(n) * r + 0.5);
  return d < 1.0 ? 1 : (d > 1048576.0 ? 1048576 : static_cast<int>(d));
}
}  // namespace gdiscale

// A font as asked for: the face name and the character height in pixels
// (the em size, without internal leading).
struct FontSpec {
  std::wstring face;
  int pixels = 0;
};

enum class GdiKind { Pen, Brush, Font, Bitmap };

struct GdiObjectData {
  GdiKind kind = GdiKind::Pen;
  bool stock = false;           // a surface's own object: never deleted by DeleteObject
  int penStyle = PS_SOLID;      // pen
  int penWidth = 1;             // pen
  COLORREF color = 0;           // pen and brush
  FontSpec font;                // font
  std::unique_ptr<raster::RasterSurface> bitmap;  // bitmap: device pixels
  int logicalWidth = 0, logicalHeight = 0;        // bitmap: the size asked for
  std::vector<CDC*> selectedIn;  // surfaces this object is selected into
};

// A surface that receives finished images: a window's paint event or a
// printed page.
class DeviceTarget {
 public:
  virtual ~DeviceTarget() = default;
  // Draws the width x height block at (xSrc, ySrc) of src (already clipped
  // to src) with its top-left corner at (x, y) in device units, unscaled.
  virtual void PutImage(const raster::RasterSurface& src, int xSrc, int ySrc, int width, int height, int x, int y) = 0;
};

struct CDCAccess {
  // Turns an empty CDC into a window or printer surface.
  // scale maps the program's coordinates to the device's units (see the
  // rules above).
  static void AttachDevice(CDC& dc, std::unique_ptr<DeviceTarget> device, int logPixelsY, double scale = 1.0);
  // The scale of a surface, 1 for one that holds none.
  static double Scale(const CDC& dc);
};
