#include "platform/gdi/raster.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/core/exceptions.h"

namespace raster {

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

template <Mix M>
inline void Put(Pixel& dst, Pixel color) {
  if constexpr (M == Mix::Copy) {
    dst = color;
  } else {
    dst &= color;
  }
}

// Inclusive bounds within which a pixel of the walk may lie.
struct Box {
  i64 xMin, xMax, yMin, yMax;
};

// The part of a segment's walk (see RasterSurface::Line) that lies inside
// a box, found without walking the part outside. The walk runs along the
// major axis a and the minor axis b; pixel k sits at a0 + sa * k and
// b0 + sb * M(k) with M(k) = (k * minor + major / 2) / major.
struct Walk {
  bool xMajor = true;
  u64 major = 0, minor = 0;
  int sa = 1, sb = 1;
  u64 kFirst = 0;  // index of the first pixel inside
  i64 count = 0;   // pixels inside, from kFirst on
  i64 a = 0, b = 0;  // coordinates of pixel kFirst
  u64 rem = 0;       // (kFirst * minor + major / 2) % major
};

bool ClipWalk(int x0, int y0, int x1, int y1, const Box& box, Walk& w) {
  const i64 dx = i64{x1} - x0;
  const i64 dy = i64{y1} - y0;
  const u64 adx = static_cast<u64>(dx < 0 ? -dx : dx);
  const u64 ady = static_cast<u64>(dy < 0 ? -dy : dy);
  w.xMajor = adx >= ady;
  i64 a0, b0, aMin, aMax, bMin, bMax;
  if (w.xMajor) {
    w.major = adx, w.minor = ady;
    w.sa = dx < 0 ? -1 : 1, w.sb = dy < 0 ? -1 : 1;
    a0 = x0, b0 = y0, aMin = box.xMin, aMax = box.xMax, bMin = box.yMin, bMax = box.yMax;
  } else {
    w.major = ady, w.minor = adx;
    w.sa = dy < 0 ? -1 : 1, w.sb = dx < 0 ? -1 : 1;
    a0 = y0, b0 = x0, aMin = box.yMin, aMax = box.yMax, bMin = box.xMin, bMax = box.xMax;
  }
  if (w.major == 0) return false;

  // k from the major axis.
  i64 kLo = 0;
  i64 kHi = static_cast<i64>(w.major) - 1;
  if (w.sa > 0) {
    kLo = std::max(kLo, aMin - a0);
    kHi = std::min(kHi, aMax - a0);
  } else {
    kLo = std::max(kLo, a0 - aMax);
    kHi = std::min(kHi, a0 - aMin);
  }
  if (kLo > kHi) return false;

  // M(k) must lie in [jLo, jHi]; M is non-decreasing, from 0 to at most minor.
  i64 jLo, jHi;
  if (w.sb > 0) {
    jLo = bMin - b0, jHi = bMax - b0;
  } else {
    jLo = b0 - bMax, jHi = b0 - bMin;
  }
  jLo = std::max<i64>(jLo, 0);
  jHi = std::min<i64>(jHi, static_cast<i64>(w.minor));
  if (jLo > jHi) return false;
  const u64 half = w.major / 2;
  // Smallest k with M(k) >= j, for 1 <= j <= minor + 1: k * minor >= j * major - half.
  // j * major < 2^64 since both are at most 2^32.
  auto firstAtLeast = [&](u64 j) -> u64 {
    if (w.minor == 0) return std::numeric_limits<u64>::max();
    const u64 need = j * w.major - half;
    return (need + w.minor - 1) / w.minor;
  };
  if (jLo > 0) kLo = std::max(kLo, static_cast<i64>(std::min<u64>(firstAtLeast(static_cast<u64>(jLo)), w.major)));
  if (static_cast<u64>(jHi) < w.minor) {
    const u64 next = firstAtLeast(static_cast<u64>(jHi) + 1);
    kHi = std::min(kHi, static_cast<i64>(std::min<u64>(next, w.major)) - 1);
  }
  if (kLo > kHi) return false;

  w.kFirst = static_cast<u64>(kLo);
  w.count = kHi - kLo + 1;
  w.a = a0 + w.sa * kLo;
  if (kLo == 0) {
    w.rem = half;
    w.b = b0;
  } else {
    const u64 num = w.kFirst * w.minor + half;
    w.rem = num % w.major;
    w.b = b0 + w.sb * static_cast<i64>(num / w.major);
  }
  return true;
}

// A thin solid line: one pixel per step, walked by index.
template <Mix M>
void WalkThin(Pixel* bits, int width, const Walk& w, Pixel color) {
  const i64 stride = width;
  const i64 x = w.xMajor ? w.a : w.b;
  const i64 y = w.xMajor ? w.b : w.a;
  const i64 stepMajor = w.xMajor ? w.sa : w.sa * stride;
  const i64 stepMinor = w.xMajor ? w.sb * stride : w.sb;
  i64 at = y * stride + x;
  u64 rem = w.rem;
  for (i64 n = w.count; n > 0; --n) {
    Put<M>(bits[at], color);
    at += stepMajor;
    rem += w.minor;
    if (rem >= w.major) {
      rem -= w.major;
      at += stepMinor;
    }
  }
}

// Dotted and wide lines: each pixel of the walk, widened across the major
// axis, in the pen colour, the gap colour or not at all.
template <Mix M>
void WalkStyled(Pixel* bits, int width, int height, const Walk& w, const LineStyle& style, int phase) {
  const int before = style.Before();
  const int after = style.After();
  const i64 crossLimit = (w.xMajor ? height : width) - 1;
  i64 a = w.a, b = w.b;
  u64 rem = w.rem;
  const int period = kDotPeriod * style.dotUnit;
  const int dotOn = kDotOn * style.dotUnit;
  int dot = static_cast<int>((static_cast<u64>(phase) + w.kFirst % static_cast<u64>(period)) % static_cast<u64>(period));
  for (i64 n = w.count; n > 0; --n) {
    const bool on = !style.dotted || dot < dotOn;
    if (on || style.opaqueGaps) {
      const Pixel color = on ? style.pen : style.gapColor;
      const i64 from = std::max<i64>(b - before, 0);
      const i64 to = std::min<i64>(b + after, crossLimit);
      for (i64 c = from; c <= to; ++c) {
        const i64 x = w.xMajor ? a : c;
        const i64 y = w.xMajor ? c : a;
        Put<M>(bits[y * width + x], color);
      }
    }
    if (++dot == period) dot = 0;
    a += w.sa;
    rem += w.minor;
    if (rem >= w.major) {
      rem -= w.major;
      b += w.sb;
    }
  }
}

template <Mix M>
void HorizontalThin(Pixel* bits, int width, int y, int x0, int x1, Pixel color) {
  i64 first, last;
  if (x1 > x0) {
    first = x0, last = i64{x1} - 1;
  } else {
    first = i64{x1} + 1, last = x0;
  }
  first = std::max<i64>(first, 0);
  last = std::min<i64>(last, width - 1);
  Pixel* row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
  for (i64 x = first; x <= last; ++x) Put<M>(row[x], color);
}

}  // namespace

RasterSurface::RasterSurface(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("RasterSurface: negative size");
  const i64 pixels = i64{width} * i64{height};
  if (pixels > kMaxPixels) AfxThrowMemoryException();
  m_bits = PixelStorage(static_cast<std::size_t>(pixels));
  std::fill_n(m_bits.get(), pixels, kOpaque);
  m_width = width;
  m_height = height;
}

void RasterSurface::FillRect(int left, int top, int right, int bottom, Pixel color, Mix mix) {
  const i64 l = std::max<i64>(left, 0);
  const i64 t = std::max<i64>(top, 0);
  const i64 r = std::min<i64>(right, m_width);
  const i64 b = std::min<i64>(bottom, m_height);
  if (l >= r || t >= b) return;
  for (i64 y = t; y < b; ++y) {
    Pixel* row = m_bits.get() + y * m_width;
    if (mix == Mix::Copy) {
      std::fill(row + l, row + r, color);
    } else {
      for (i64 x = l; x < r; ++x) row[x] &= color;
    }
  }
}

int RasterSurface::LineGeneral(int x0, int y0, int x1, int y1, const LineStyle& style, int phase) {
  const u64 adx = static_cast<u64>(x1 > x0 ? i64{x1} - x0 : i64{x0} - x1);
  const u64 ady = static_cast<u64>(y1 > y0 ? i64{y1} - y0 : i64{y0} - y1);
  const u64 major = std::max(adx, ady);
  const u64 period = static_cast<u64>(kDotPeriod) * static_cast<u64>(style.dotUnit);
  const int next = static_cast<int>((static_cast<u64>(phase) + major % period) % period);
  if (m_width == 0 || m_height == 0 || major == 0) return next;

  if (style.Thin()) {
    if (y0 == y1) {
      if (y0 < 0 || y0 >= m_height) return next;
      if (style.mix == Mix::Copy) {
        HorizontalThin<Mix::Copy>(m_bits.get(), m_width, y0, x0, x1, style.pen);
      } else {
        HorizontalThin<Mix::Mask>(m_bits.get(), m_width, y0, x0, x1, style.pen);
      }
      return next;
    }
    Walk w;
    if (!ClipWalk(x0, y0, x1, y1, Box{0, m_width - 1, 0, m_height - 1}, w)) return next;
    if (style.mix == Mix::Copy) {
      WalkThin<Mix::Copy>(m_bits.get(), m_width, w, style.pen);
    } else {
      WalkThin<Mix::Mask>(m_bits.get(), m_width, w, style.pen);
    }
    return next;
  }

  // A wide pen's pixel may lie outside the surface while part of its run
  // across the major axis lies inside.
  const i64 before = style.Before();
  const i64 after = style.After();
  Box box{0, m_width - 1, 0, m_height - 1};
  if (adx >= ady) {
    box.yMin -= after, box.yMax += before;
  } else {
    box.xMin -= after, box.xMax += before;
  }
  Walk w;
  if (!ClipWalk(x0, y0, x1, y1, box, w)) return next;
  if (style.mix == Mix::Copy) {
    WalkStyled<Mix::Copy>(m_bits.get(), m_width, m_height, w, style, phase);
  } else {
    WalkStyled<Mix::Mask>(m_bits.get(), m_width, m_height, w, style, phase);
  }
  return next;
}

void RasterSurface::Blit(int x, int y, int width, int height, const RasterSurface& src, int xSrc, int ySrc) {
  // Offsets (i, j) into the block that land inside both surfaces.
  const i64 iLo = std::max<i64>({0, -i64{x}, -i64{xSrc}});
  const i64 iHi = std::min<i64>({width, i64{m_width} - x, i64{src.m_width} - xSrc});
  const i64 jLo = std::max<i64>({0, -i64{y}, -i64{ySrc}});
  const i64 jHi = std::min<i64>({height, i64{m_height} - y, i64{src.m_height} - ySrc});
  if (iLo >= iHi || jLo >= jHi) return;
  const std::size_t bytes = static_cast<std::size_t>(iHi - iLo) * sizeof(Pixel);
  auto copyRow = [&](i64 j) {
    Pixel* to = m_bits.get() + (y + j) * m_width + (x + iLo);
    const Pixel* from = src.m_bits.get() + (ySrc + j) * src.m_width + (xSrc + iLo);
    std::memmove(to, from, bytes);
  };
  // Within one surface, copy rows in the order that reads each source row
  // before it is overwritten.
  if (&src == this && y > ySrc) {
    for (i64 j = jHi - 1; j >= jLo; --j) copyRow(j);
  } else {
    for (i64 j = jLo; j < jHi; ++j) copyRow(j);
  }
}

}  // namespace raster
