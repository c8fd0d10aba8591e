// The window and printer surface: a CDC over a QPainter receives finished
// images through BitBlt, pixel for pixel, in device units. Runs under the
// test main's QApplication.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "platform/gdi/dc.h"
#include "platform/wnd/painter_dc.h"
#include "tests/support/pixels.h"

namespace {

using pixels::Surface;

constexpr QRgb kBackdrop = 0xFF102030;

// A small picture with everything the paint pass draws: background, dotted
// grid, text, a trace and a masked band.
void DrawPicture(CDC& dc, int width, int height) {
  dc.FillSolidRect(0, 0, width, height, RGB(240, 240, 240));
  CPen grid(PS_DOT, 1, RGB(200, 200, 200));
  CPen* old = dc.SelectObject(&grid);
  for (int y = 0; y < height; y += 10) {
    dc.MoveTo(0, y);
    dc.LineTo(width, y);
  }
  dc.SetTextColor(RGB(100, 100, 100));
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(3, 2, L"0:30");
  CPen trace(PS_SOLID, 1, RGB(0, 100, 200));
  dc.SelectObject(&trace);
  dc.MoveTo(0, height / 2);
  for (int x = 1; x < width; ++x) dc.LineTo(x, height / 2 + (x * 7) % 13 - 6);
  dc.SelectObject(old);
  CBrush band(RGB(100, 150, 255));
  dc.SetROP2(R2_MASKPEN);
  const CRect rect(width / 3, 0, width / 2, height);
  dc.FillRect(&rect, &band);
  dc.SetROP2(R2_COPYPEN);
}

TEST(PainterSurface, BitBltShowsTheMemorySurfacesPixelsUnscaledAtTheGivenPoint) {
  constexpr int kW = 50, kH = 30;
  // A window backing store is premultiplied ARGB on most platforms; the
  // painter comes with a scale already set, which must not apply.
  for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
    SCOPED_TRACE(format);
    QImage target(80, 60, format);
    target.fill(kBackdrop);
    QPainter painter(&target);
    painter.scale(2.0, 2.0);
    const std::unique_ptr<CDC> window = MakePainterDC(painter, 96);

    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(window.get()));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(window.get(), kW, kH));
    mem.SelectObject(&bitmap);
    DrawPicture(mem, kW, kH);
    EXPECT_TRUE(window->BitBlt(7, 5, kW, kH, &mem, 0, 0, SRCCOPY));
    painter.end();

    for (int y = 0; y < target.height(); ++y) {
      for (int x = 0; x < target.width(); ++x) {
        const bool inside = x >= 7 && x < 7 + kW && y >= 5 && y < 5 + kH;
        QRgb expected = kBackdrop;
        if (inside) {
          const COLORREF c = mem.GetPixel(x - 7, y - 5);
          expected = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
        const QRgb actual = target.pixel(x, y);
        ASSERT_EQ(actual, expected) << "pixel (" << x << ", " << y << "): expected " << std::hex << expected
                                    << ", actual " << actual;
      }
    }
  }
}

TEST(PainterSurface, AnswersItsResolutionAndRefusesDirectDrawing) {
  QImage target(20, 20, QImage::Format_RGB32);
  QPainter painter(&target);
  const std::unique_ptr<CDC> printer = MakePainterDC(painter, 600);
  EXPECT_EQ(printer->GetDeviceCaps(LOGPIXELSY), 600);

  CDC mem;
  mem.CreateCompatibleDC(printer.get());
  EXPECT_EQ(mem.GetDeviceCaps(LOGPIXELSY), 600);
  CFont scaled;
  ASSERT_TRUE(scaled.CreatePointFont(120, L"Arial", &mem));
  EXPECT_EQ(scaled.CharacterHeight(), 100);

  EXPECT_THROW(printer->LineTo(5, 5), std::logic_error);
  EXPECT_THROW(printer->TextOut(0, 0, L"x"), std::logic_error);
  EXPECT_THROW(printer->GetPixel(0, 0), std::logic_error);
  EXPECT_THROW(mem.BitBlt(0, 0, 1, 1, printer.get(), 0, 0, SRCCOPY), std::logic_error);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&mem, 2, 2);
  EXPECT_EQ(printer->SelectObject(&bitmap), nullptr);

  QPainter idle;
  EXPECT_THROW(MakePainterDC(idle, 96), std::logic_error);
}

}  // namespace
