#include "platform/gdi/text.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gdi/glyph_cache.h"

namespace text {

namespace {

using i64 = std::int64_t;
using raster::Pixel;

std::atomic<int> g_explicitLogPixelsY{0};  // 0: none given
std::atomic<int> g_screenLogPixelsY{0};    // 0: no screen reported

// Floor of a / 2, for centring.
i64 HalfDown(i64 a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

int ClampToInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

// Columns left .. right - 1 and rows top .. bottom - 1, inside the surface.
struct Clip {
  i64 left, top, right, bottom;
};

// Each component of a pixel times a / 255, rounded to nearest (a 0 .. 255):
// two components at a time, each in a 16-bit lane, where v / 255 rounded is
// (v + v / 256 + 128) / 256 for every v up to 255 x 255.
inline std::uint32_t Scale(std::uint32_t p, std::uint32_t a) {
  std::uint32_t redBlue = (p & 0x00FF00FFu) * a;
  redBlue = ((redBlue + ((redBlue >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
  std::uint32_t green = ((p >> 8) & 0xFFu) * a;
  green = ((green + (green >> 8) + 0x80u) >> 8) << 8;
  return redBlue | green;
}

// The text colour over a pixel at coverage a (1 .. 254 of 255): in each
// component colour x a / 255 plus pixel x (255 - a) / 255, each rounded
// (their sum never passes 255).
inline Pixel Blend(Pixel under, Pixel color, std::uint32_t a) {
  return raster::kOpaque | (Scale(color, a) + Scale(under, 255 - a));
}

// A rendered glyph with its top-left pixel at (x, y), clipped.
void PutGlyph(raster::RasterSurface& surface, const Clip& clip, i64 x, i64 y, const glyphs::Bitmap& glyph,
              Pixel color) {
  const i64 c0 = std::max<i64>(0, clip.left - x);
  const i64 c1 = std::min<i64>(glyph.width, clip.right - x);
  const i64 r0 = std::max<i64>(0, clip.top - y);
  const i64 r1 = std::min<i64>(glyph.rows, clip.bottom - y);
  if (c0 >= c1 || r0 >= r1) return;
  // Pointers only to pixels inside the surface and the bitmap: from the
  // first column drawn (x may lie left of the surface).
  const auto stride = static_cast<std::size_t>(surface.Width());
  const i64 count = c1 - c0;
  for (i64 r = r0; r < r1; ++r) {
    Pixel* row = surface.Bits() + static_cast<std::size_t>(y + r) * stride + static_cast<std::size_t>(x + c0);
    const std::uint8_t* coverage =
        glyph.coverage + static_cast<std::size_t>(r) * static_cast<std::size_t>(glyph.width) + static_cast<std::size_t>(c0);
    for (i64 c = 0; c < count; ++c) {
      const std::uint32_t a = coverage[c];
      if (a == 0) continue;
      row[c] = a == 255 ? color : Blend(row[c], color, a);
    }
  }
}

// One line, its cell's top-left corner at (x, y), drawn inside clip. Lines
// wholly outside the surface are skipped before any coordinate could
// overflow; the margin covers glyphs that reach beyond their cell.
//
// A line drawn at a scale is laid out in the logical font and painted with
// the font at the device's pixel size (paint): (x, y) are then logical and
// the cell's corners are mapped to device pixels (gdi_internal.h).
void PaintLine(raster::RasterSurface& surface, glyphs::Font& font, const Clip& clip, i64 x, i64 y,
               std::wstring_view line, COLORREF color, Background background, glyphs::Font* paint = nullptr,
               double scale = 1.0) {
  i64 width = glyphs::Font::Pixels(font.Walk(line, [](const glyphs::GlyphRef&, glyphs::Fixed) {}));
  i64 height = font.Height();
  glyphs::Font& ink = paint ? *paint : font;
  if (paint) {
    const i64 x0 = gdiscale::ToDevice(x, scale), y0 = gdiscale::ToDevice(y, scale);
    width = gdiscale::ToDevice(x + width, scale) - x0;
    height = gdiscale::ToDevice(y + height, scale) - y0;
    x = x0;
    y = y0;
  }
  const i64 margin = std::max<i64>(height, ink.Height());
  if (x - margin >= surface.Width() || x + width + margin <= 0 || y - margin >= surface.Height() ||
      y + height + margin <= 0) {
    return;
  }
  if (background) {
    const i64 left = std::max(x, clip.left), right = std::min(x + width, clip.right);
    const i64 top = std::max(y, clip.top), bottom = std::min(y + height, clip.bottom);
    if (left < right && top < bottom) {
      surface.FillRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom), raster::ToPixel(*background), raster::Mix::Copy);
    }
  }
  const Pixel inkColor = raster::ToPixel(color);
  const i64 baseline = y + ink.Ascent();
  const glyphs::Fixed origin = x * 64;
  ink.Walk(line, [&](const glyphs::GlyphRef& glyph, glyphs::Fixed pen) {
    const glyphs::Fixed at = origin + pen;
    const i64 column = at >> 6;
    if (!glyphs::Font::MayReach(glyph, column, baseline, clip.left, clip.top, clip.right, clip.bottom)) return;
    const glyphs::Bitmap bitmap = glyphs::Font::Render(glyph, glyphs::Quarter(at));
    PutGlyph(surface, clip, column + bitmap.left, baseline - bitmap.top, bitmap, inkColor);
  });
}

}  // namespace

void SetScreenLogPixelsY(int dpi) { g_explicitLogPixelsY.store(dpi > 0 ? dpi : 0); }

void SetPrimaryScreenLogPixelsY(int dpi) { g_screenLogPixelsY.store(dpi > 0 ? dpi : 0); }

int ScreenLogPixelsY() {
  if (const int dpi = g_explicitLogPixelsY.load()) return dpi;
  if (const int dpi = g_screenLogPixelsY.load()) return dpi;
  return 96;
}

// The font that renders text of `font` at a scale: round(pixels r) pixels,
// at least 1; null at r = 1 (the font itself).
glyphs::Font* PaintFont(const FontSpec& font, double scale) {
  if (scale == 1.0) return nullptr;
  return glyphs::Find(FontSpec{font.face, gdiscale::Length(font.pixels, scale)});
}

void DrawLine(raster::RasterSurface& surface, const FontSpec& font, int x, int y, std::wstring_view line,
              COLORREF color, Background background, double scale) {
  if (surface.Width() == 0 || surface.Height() == 0) return;
  const auto lock = glyphs::Lock();
  glyphs::Font* f = glyphs::Find(font);
  if (!f) return;
  glyphs::Font* paint = PaintFont(font, scale);
  if (scale != 1.0 && !paint) return;
  const Clip clip{0, 0, surface.Width(), surface.Height()};
  PaintLine(surface, *f, clip, x, y, line, color, background, paint, scale);
}

std::string MissingFontReport() {
  const auto lock = glyphs::Lock();
  return glyphs::MissingFontReport();
}

SIZE MeasureLine(const FontSpec& font, std::wstring_view line) {
  const auto lock = glyphs::Lock();
  glyphs::Font* f = glyphs::Find(font);
  if (!f) return SIZE{0, 0};
  const i64 width = glyphs::Font::Pixels(f->Walk(line, [](const glyphs::GlyphRef&, glyphs::Fixed) {}));
  return SIZE{ClampToInt(width), f->Height()};
}

int DrawBlock(raster::RasterSurface& surface, const FontSpec& font, const RECT& rect, std::wstring_view text,
              UINT format, COLORREF color, Background background, double scale) {
  if (format & ~(DT_CENTER | DT_VCENTER | DT_SINGLELINE)) {
    throw std::invalid_argument("CDC::DrawText: flags " + std::to_string(format) +
                                " include some other than DT_CENTER, DT_VCENTER and DT_SINGLELINE");
  }
  const bool single = (format & DT_SINGLELINE) != 0;
  std::wstring flat;
  std::vector<std::wstring_view> lines;
  if (single) {
    for (wchar_t c : text) {
      if (c != L'\n' && c != L'\r') flat += c;
    }
    lines.push_back(flat);
  } else {
    std::size_t start = 0;
    while (true) {
      const std::size_t feed = text.find(L'\n', start);
      std::wstring_view line = text.substr(start, feed == std::wstring_view::npos ? std::wstring_view::npos : feed - start);
      if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
      lines.push_back(line);
      if (feed == std::wstring_view::npos) break;
      start = feed + 1;
    }
  }

  const auto lock = glyphs::Lock();
  glyphs::Font* found = glyphs::Find(font);
  if (!found) return 0;
  glyphs::Font& f = *found;
  glyphs::Font* paint = PaintFont(font, scale);
  if (scale != 1.0 && !paint) return 0;
  auto dev = [scale](i64 v) -> i64 { return gdiscale::ToDevice(v, scale); };
  const i64 lineHeight = f.Height();
  const i64 total = lineHeight * static_cast<i64>(lines.size());
  i64 top = rect.top;
  if (single && (format & DT_VCENTER)) top += HalfDown(i64{rect.bottom} - rect.top - lineHeight);

  // Clip to the rectangle, itself clipped to the surface.
  const Clip clip{std::max<i64>(dev(rect.left), 0), std::max<i64>(dev(rect.top), 0),
                  std::min<i64>(dev(rect.right), surface.Width()), std::min<i64>(dev(rect.bottom), surface.Height())};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return static_cast<int>(std::min<i64>(total, INT32_MAX));

  for (std::size_t i = 0; i < lines.size(); ++i) {
    i64 x = rect.left;
    if (format & DT_CENTER) {
      const i64 width = glyphs::Font::Pixels(f.Walk(lines[i], [](const glyphs::GlyphRef&, glyphs::Fixed) {}));
      x += HalfDown(i64{rect.right} - rect.left - width);
    }
    PaintLine(surface, f, clip, x, top + lineHeight * static_cast<i64>(i), lines[i], color, background, paint, scale);
  }
  return static_cast<int>(std::min<i64>(total, INT32_MAX));
}

}  // namespace text
