#include "platform/gdi/text.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace text {

namespace {

using i64 = std::int64_t;

void RequireGui(const char* call) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    throw std::logic_error(std::string("CDC::") + call +
                           ": text needs a QGuiApplication (platform/gdi/headless.h makes an offscreen one)");
  }
}

QFont MakeFont(const FontSpec& spec) {
  QFont font(QString::fromStdWString(spec.face));
  font.setPixelSize(spec.pixels);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QString ToQString(std::wstring_view s) { return QString::fromWCharArray(s.data(), static_cast<qsizetype>(s.size())); }

// Floor of a / 2, for centring.
i64 HalfDown(i64 a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

// A QPainter over the surface's own memory.
class SurfacePainter {
 public:
  explicit SurfacePainter(raster::RasterSurface& surface)
      : m_image(reinterpret_cast<uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_RGB32),
        m_painter(&m_image) {}
  QPainter& painter() { return m_painter; }

 private:
  QImage m_image;
  QPainter m_painter;
};

// One line, its cell's top-left corner at (x, y). Lines wholly outside the
// surface are skipped before any coordinate could overflow; the margin
// covers glyphs that reach beyond their cell.
void PaintLine(QPainter& painter, const QFontMetrics& metrics, const raster::RasterSurface& surface, i64 x, i64 y,
               const QString& line, COLORREF color, Background background) {
  const i64 width = metrics.horizontalAdvance(line);
  const i64 height = metrics.height();
  const i64 margin = height;
  if (x - margin >= surface.Width() || x + width + margin <= 0 || y - margin >= surface.Height() ||
      y + height + margin <= 0) {
    return;
  }
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  if (background) painter.fillRect(QRect(ix, iy, static_cast<int>(width), static_cast<int>(height)), ToQColor(*background));
  painter.setPen(ToQColor(color));
  painter.drawText(QPoint(ix, iy + metrics.ascent()), line);
}

}  // namespace

namespace {
std::atomic<int> g_explicitLogPixelsY{0};  // 0: none given
std::atomic<int> g_screenLogPixelsY{0};    // 0: no screen reported
}  // namespace

void SetScreenLogPixelsY(int dpi) { g_explicitLogPixelsY.store(dpi > 0 ? dpi : 0); }

void SetPrimaryScreenLogPixelsY(int dpi) { g_screenLogPixelsY.store(dpi > 0 ? dpi : 0); }

int ScreenLogPixelsY() {
  if (const int dpi = g_explicitLogPixelsY.load()) return dpi;
  if (const int dpi = g_screenLogPixelsY.load()) return dpi;
  return 96;
}

void DrawLine(raster::RasterSurface& surface, const FontSpec& font, int x, int y, std::wstring_view line,
              COLORREF color, Background background) {
  RequireGui("TextOut");
  if (surface.Width() == 0 || surface.Height() == 0) return;
  const QFont qfont = MakeFont(font);
  const QFontMetrics metrics(qfont);
  SurfacePainter sp(surface);
  sp.painter().setFont(qfont);
  PaintLine(sp.painter(), metrics, surface, x, y, ToQString(line), color, background);
}

SIZE MeasureLine(const FontSpec& font, std::wstring_view line) {
  RequireGui("GetTextExtent");
  const QFontMetrics metrics(MakeFont(font));
  return SIZE{metrics.horizontalAdvance(ToQString(line)), metrics.height()};
}

int DrawBlock(raster::RasterSurface& surface, const FontSpec& font, const RECT& rect, std::wstring_view text,
              UINT format, COLORREF color, Background background) {
  RequireGui("DrawText");
  if (format & ~(DT_CENTER | DT_VCENTER | DT_SINGLELINE)) {
    throw std::invalid_argument("CDC::DrawText: flags " + std::to_string(format) +
                                " include some other than DT_CENTER, DT_VCENTER and DT_SINGLELINE");
  }
  const bool single = (format & DT_SINGLELINE) != 0;
  std::vector<QString> lines;
  if (single) {
    std::wstring flat;
    for (wchar_t c : text) {
      if (c != L'\n' && c != L'\r') flat += c;
    }
    lines.push_back(ToQString(flat));
  } else {
    std::size_t start = 0;
    while (true) {
      const std::size_t feed = text.find(L'\n', start);
      std::wstring_view line = text.substr(start, feed == std::wstring_view::npos ? std::wstring_view::npos : feed - start);
      if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
      lines.push_back(ToQString(line));
      if (feed == std::wstring_view::npos) break;
      start = feed + 1;
    }
  }

  const QFont qfont = MakeFont(font);
  const QFontMetrics metrics(qfont);
  const i64 lineHeight = metrics.height();
  const i64 total = lineHeight * static_cast<i64>(lines.size());
  i64 top = rect.top;
  if (single && (format & DT_VCENTER)) top += HalfDown(i64{rect.bottom} - rect.top - lineHeight);

  // Clip to the rectangle, itself clipped to the surface.
  const i64 clipLeft = std::max<i64>(rect.left, 0);
  const i64 clipTop = std::max<i64>(rect.top, 0);
  const i64 clipRight = std::min<i64>(rect.right, surface.Width());
  const i64 clipBottom = std::min<i64>(rect.bottom, surface.Height());
  if (clipLeft >= clipRight || clipTop >= clipBottom) return static_cast<int>(std::min<i64>(total, INT32_MAX));

  SurfacePainter sp(surface);
  QPainter& painter = sp.painter();
  painter.setFont(qfont);
  painter.setClipRect(QRect(static_cast<int>(clipLeft), static_cast<int>(clipTop), static_cast<int>(clipRight - clipLeft),
                            static_cast<int>(clipBottom - clipTop)));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    i64 x = rect.left;
    if (format & DT_CENTER) x += HalfDown(i64{rect.right} - rect.left - metrics.horizontalAdvance(lines[i]));
    PaintLine(painter, metrics, surface, x, top + lineHeight * static_cast<i64>(i), lines[i], color, background);
  }
  return static_cast<int>(std::min<i64>(total, INT32_MAX));
}

}  // namespace text
