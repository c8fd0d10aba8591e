#include "platform/wnd/painter_dc.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <stdexcept>

#include "platform/gdi/gdi_internal.h"

namespace {

class PainterTarget final : public DeviceTarget {
 public:
  PainterTarget(QPainter& painter, double deviceScale)
      : m_painter(painter),
        m_scale(deviceScale),
        m_drawsAtOnce(painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster) {}

  void PutImage(const raster::RasterSurface& src, int xSrc, int ySrc, int width, int height, int x, int y) override {
    const QImage borrowed(reinterpret_cast<const uchar*>(src.Bits()), src.Width(), src.Height(),
                          static_cast<qsizetype>(src.Width()) * 4, QImage::Format_RGB32);
    QImage image = borrowed;
    QRect from(xSrc, ySrc, width, height);
    if (!m_drawsAtOnce) {
      // Only a raster engine is done with the pixels when drawImage returns.
      // Any other (a QPicture, the print preview's page recorder, a PDF or
      // print engine) may keep the image and read it later, when the
      // surface is drawn over or gone: it gets a copy of the part placed,
      // which owns its pixels.
      image = borrowed.copy(from);
      from.moveTo(0, 0);
    }
    if (m_scale != 1.0) {
      // One image pixel on each device pixel: Qt places an image of this
      // ratio without resampling.
      image.setDevicePixelRatio(m_scale);
      m_painter.save();
      m_painter.resetTransform();
      m_painter.setOpacity(1.0);
      m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      m_painter.drawImage(QPointF(x / m_scale, y / m_scale), image, QRectF(from));
      m_painter.restore();
      return;
    }
    // Device units, one image pixel each, copied as they are, whatever the
    // caller's painter was set to.
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setOpacity(1.0);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.drawImage(QPoint(x, y), image, from);
    m_painter.restore();
  }

 private:
  QPainter& m_painter;
  double m_scale;
  bool m_drawsAtOnce;
};

}  // namespace

namespace {
// painterRatio: device pixels per unit of the painter's coordinates; scale:
// device pixels per unit the program draws in.
std::unique_ptr<CDC> MakeDC(QPainter& painter, int logPixelsY, double painterRatio, double scale) {
  if (!painter.isActive()) throw std::logic_error("MakePainterDC: the painter is not active");
  if (!(painterRatio > 0) || !(scale > 0)) throw std::invalid_argument("MakePainterDC: the device scale must be positive");
  auto dc = std::make_unique<CDC>();
  CDCAccess::AttachDevice(*dc, std::make_unique<PainterTarget>(painter, painterRatio), logPixelsY, scale);
  return dc;
}
}  // namespace

std::unique_ptr<CDC> MakePainterDC(QPainter& painter, int logPixelsY, double deviceScale) {
  return MakeDC(painter, logPixelsY, deviceScale, deviceScale);
}

std::unique_ptr<CDC> MakePrinterDC(QPainter& painter, int logPixelsY, double scale) {
  return MakeDC(painter, logPixelsY, 1.0, scale);
}
