#pragma once
// RasterSurface: our own pixel buffer and the primitives that decide every
// pixel the drawing surfaces produce. Plain C++: no Qt here, so the rules
// below are tested on a bare buffer.
//
// Pixels are 32-bit 0xFFRRGGBB, row by row, Width() pixels per row. The top
// byte is always 0xFF so that the same memory is a valid opaque 32-bit RGB
// image for the window and printer surfaces.
//
// Every primitive clips to the surface. Coordinates anywhere in the 32-bit
// range are accepted; a line is clipped analytically before it is walked,
// so its cost is bounded by the pixels inside the surface, never by its
// length.

#include <cstdint>

#include "platform/core/types.h"
#include "platform/gdi/pixel_storage.h"

namespace raster {

using Pixel = std::uint32_t;

inline constexpr Pixel kOpaque = 0xFF000000u;

// COLORREF (0x00BBGGRR) to and from a pixel (0xFFRRGGBB).
constexpr Pixel ToPixel(COLORREF c) {
  return kOpaque | (static_cast<Pixel>(GetRValue(c)) << 16) | (static_cast<Pixel>(GetGValue(c)) << 8) |
         static_cast<Pixel>(GetBValue(c));
}
constexpr COLORREF ToColorRef(Pixel p) {
  return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

// How a drawing colour combines with the pixel under it.
enum class Mix {
  Copy,  // the colour replaces the pixel
  Mask,  // the pixel becomes pixel AND colour, bit by bit in each component:
         // RGB(240,240,240) under RGB(100,150,255) gives RGB(96,144,240)
};

// The dotted pattern: along a line, 3 pixels in the pen colour, then 3
// pixels of gap, repeating. The count runs along the line's major axis from
// the last MoveTo (or pen selection) and carries on across the segments of
// a polyline: MoveTo(0, 0), LineTo(9, 0) paints x = 0, 1, 2 and 6, 7, 8 as
// dots and x = 3, 4, 5 as gap; a following LineTo(9, 5) starts with a gap
// pixel at (9, 0), because the count is at 9.
inline constexpr int kDotOn = 3;
inline constexpr int kDotPeriod = 6;
// A scaled surface lengthens both by LineStyle::dotUnit: 6 on, 6 off at 2.

// Everything a line needs besides its end points.
struct LineStyle {
  Pixel pen = kOpaque;       // pen colour
  int width = 1;             // pen width in pixels, at least 1
  bool dotted = false;       // the 3-on, 3-off pattern above
  bool opaqueGaps = true;    // gaps painted in gapColor (opaque background) or left alone
  Pixel gapColor = kOpaque;  // the background colour
  Mix mix = Mix::Copy;       // applies to dots, gaps and solid lines alike
  int dotUnit = 1;           // dots and gaps are kDotOn x dotUnit pixels long
  int before = -1;           // pixels of a wide pen before the walk; -1: (width - 1) / 2
  int Before() const { return before >= 0 ? before : (width - 1) / 2; }
  int After() const { return width - 1 - Before(); }
  // A solid 1-pixel pen: the fast path.
  bool Thin() const { return !dotted && width == 1; }
};

class RasterSurface {
 public:
  // The largest surface we allocate: 2^28 pixels (1 GiB). Anything larger,
  // like a request the system cannot satisfy, is reported as out of memory.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

  RasterSurface() = default;
  // A width x height surface, all black. Throws CMemoryException beyond
  // kMaxPixels and std::bad_alloc when the system refuses the memory.
  // Width or height 0 gives a surface with no pixels, on which everything
  // draws nothing.
  RasterSurface(int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  Pixel* Bits() { return m_bits.get(); }
  const Pixel* Bits() const { return m_bits.get(); }
  bool Contains(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(m_width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(m_height);
  }
  // The pixel at (x, y), which must lie inside.
  Pixel At(int x, int y) const { return m_bits.get()[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)]; }

  // Fills columns left .. right - 1 and rows top .. bottom - 1: the left
  // column and top row in, the right column and bottom row out. FillRect
  // (0, 0, 2, 1) sets (0, 0) and (1, 0). A rectangle with right <= left or
  // bottom <= top fills nothing (it is not turned round).
  void FillRect(int left, int top, int right, int bottom, Pixel color, Mix mix);

  // Draws the segment from (x0, y0) towards (x1, y1), leaving the end point
  // out: MoveTo(0, 0), LineTo(3, 0) sets x = 0, 1, 2, and a segment whose
  // two ends coincide draws nothing.
  //
  // The segment walks n = max(|dx|, |dy|) pixels, k = 0 .. n - 1, one step
  // along the major axis each; pixel k lies (k * minor + major / 2) / major
  // (integer division) steps along the minor axis: the nearest row or
  // column, a tie going to the one farther from the start. MoveTo(0, 0),
  // LineTo(4, 2) sets (0, 0), (1, 1), (2, 1), (3, 2). The pixels depend
  // only on the two end points, not on the clipping.
  //
  // A pen wider than 1 widens each pixel across the major axis: pixel k
  // paints the run from (width - 1) / 2 before it to width / 2 after it.
  // A width-2 horizontal line on row y covers rows y and y + 1; a width-2
  // vertical line on column x covers columns x and x + 1; width 3 covers
  // y - 1, y and y + 1. A style that sets `before` puts that many of the
  // width's pixels before the walk instead (a scaled surface keeps the run
  // where the logical pen's run lands).
  //
  // phase is the dot count at the start (0 after a MoveTo); the return value
  // is the count at the end point, for the next segment of a polyline.
  int Line(int x0, int y0, int x1, int y1, const LineStyle& style, int phase) {
    if (style.Thin() && x0 == x1) {
      VerticalThin(x0, y0, y1, style.pen, style.mix);
      return phase;
    }
    return LineGeneral(x0, y0, x1, y1, style, phase);
  }

  // Copies the width x height block at (xSrc, ySrc) of src to (x, y) here,
  // pixel for pixel. Pixels whose source or destination lies outside its
  // surface are not copied. src may be this surface, overlapping or not.
  void Blit(int x, int y, int width, int height, const RasterSurface& src, int xSrc, int ySrc);

 private:
  // The hot path of a waveform: a run of samples in one column. Inline so
  // that a vertical LineTo costs a few compares plus its pixel writes.
  void VerticalThin(int x, int y0, int y1, Pixel color, Mix mix) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(m_width)) return;
    std::int64_t first, last;  // rows, inclusive
    if (y1 > y0) {
      first = y0;
      last = std::int64_t{y1} - 1;
    } else {
      first = std::int64_t{y1} + 1;
      last = y0;
    }
    if (first < 0) first = 0;
    if (last >= m_height) last = m_height - 1;
    if (first > last) return;
    const std::size_t stride = static_cast<std::size_t>(m_width);
    Pixel* const bits = m_bits.get();
    std::size_t i = static_cast<std::size_t>(first) * stride + static_cast<std::size_t>(x);
    const std::size_t end = static_cast<std::size_t>(last) * stride + static_cast<std::size_t>(x);
    if (mix == Mix::Copy) {
      for (; i <= end; i += stride) bits[i] = color;
    } else {
      for (; i <= end; i += stride) bits[i] &= color;
    }
  }
  int LineGeneral(int x0, int y0, int x1, int y1, const LineStyle& style, int phase);

  int m_width = 0;
  int m_height = 0;
  PixelStorage m_bits;
};

}  // namespace raster
