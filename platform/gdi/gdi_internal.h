#pragma once
// What the drawing objects hold, and the seam between CDC and the surfaces
// that are not memory: shared by dc.cpp, text.cpp and the window layer's
// painter_dc.cpp. Plain C++: no Qt here.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"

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
  std::unique_ptr<raster::RasterSurface> bitmap;  // bitmap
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
  static void AttachDevice(CDC& dc, std::unique_ptr<DeviceTarget> device, int logPixelsY);
};
