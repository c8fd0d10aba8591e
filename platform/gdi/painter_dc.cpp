/*
 * Adapts a QPainter as a CDC: the CDC draws into a raster surface, and PutImage copies a rectangle
 * of that surface onto the painter at device coordinates, whatever transform, opacity or
 * composition mode the painter had.
 */
#include "platform/gdi/painter_dc.h"

#include <QImage>
#include <QPainter>
#include <stdexcept>

#include "platform/gdi/gdi_internal.h"

namespace {

class PainterTarget final : public DeviceTarget {
 public:
  explicit PainterTarget(QPainter& painter) : m_painter(painter) {}

  void PutImage(const raster::RasterSurface& src, int xSrc, int ySrc, int width, int height, int x, int y) override {
    // Shares src's pixels without copying, in rows of width times 4 bytes, so the image is used
    // only within this call.
    const QImage image(reinterpret_cast<const uchar*>(src.Bits()), src.Width(), src.Height(),
                       static_cast<qsizetype>(src.Width()) * 4, QImage::Format_RGB32);
    // Device units, one image pixel each, copied as they are, whatever the
    // caller's painter was set to.
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setOpacity(1.0);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.drawImage(QPoint(x, y), image, QRect(xSrc, ySrc, width, height));
    // Gives the caller's painter back the state saved above.
    m_painter.restore();
  }

 private:
  QPainter& m_painter;
};

}  // namespace

std::unique_ptr<CDC> MakePainterDC(QPainter& painter, int logPixelsY) {
  if (!painter.isActive()) throw std::logic_error("MakePainterDC: the painter is not active");
  auto dc = std::make_unique<CDC>();
  CDCAccess::AttachDevice(*dc, std::make_unique<PainterTarget>(painter), logPixelsY);
  return dc;
}
