// The window and printer surface: a CDC over a QPainter receives finished
// images through BitBlt, pixel for pixel, in device units. Runs under the
// test main's QApplication.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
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

// The print preview records each page and plays it back whenever it paints,
// long after the page's surfaces were drawn over and destroyed: what it
// shows is what was placed when the page was drawn. Both kinds of surface
// over a QPainter: a printed page, and one whose painter units are two
// device pixels each.
TEST(PainterSurface, APreviewPageShowsWhatWasPlacedAfterItsSourceIsDrawnOverAndGone) {
  const COLORREF placed = RGB(0, 128, 255);
  const COLORREF later = RGB(255, 0, 0);
  struct Row {
    const char* name;
    double deviceScale;
  };
  for (const Row& row : {Row{"printed page", 0.0}, Row{"painter units of two device pixels", 2.0}}) {
    SCOPED_TRACE(row.name);
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintPreviewWidget preview(&printer);
    preview.resize(300, 400);
    int drawn = 0;
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* page) {
      QPainter painter(page);
      const std::unique_ptr<CDC> dc =
          row.deviceScale > 0 ? MakePainterDC(painter, 96, row.deviceScale) : MakePrinterDC(painter, 96, 1.0);
      const int w = page->width(), h = page->height();
      auto mem = std::make_unique<CDC>();
      ASSERT_TRUE(mem->CreateCompatibleDC(dc.get()));
      auto bitmap = std::make_unique<CBitmap>();
      ASSERT_TRUE(bitmap->CreateCompatibleBitmap(dc.get(), w, h));
      mem->SelectObject(bitmap.get());
      mem->FillSolidRect(0, 0, w, h, placed);
      EXPECT_TRUE(dc->BitBlt(0, 0, w, h, mem.get(), 0, 0, SRCCOPY));
      mem->FillSolidRect(0, 0, w, h, later);
      mem.reset();
      bitmap.reset();
      ++drawn;
    });
    preview.show();
    preview.updatePreview();
    ASSERT_GE(drawn, 1);
    // The page fills the middle of the window.
    const QImage shown = preview.grab().toImage();
    const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
    const COLORREF actual = RGB(qRed(middle), qGreen(middle), qBlue(middle));
    EXPECT_EQ(actual, placed) << pixels::Mismatch(shown.width() / 2, shown.height() / 2, placed, actual);
  }
}

}  // namespace
