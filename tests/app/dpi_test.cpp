// The view on a scaled screen. This binary runs once per device-pixel ratio
// (1, 1.5 and 2, set by QT_SCALE_FACTOR): the view draws on the screen's own
// pixels, so its picture is the one tessival-render draws at the same size
// in device pixels and 96 x the ratio dots per inch, and pointer positions
// arrive in device pixels.

#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QWheelEvent>
#include <cmath>
#include <string>

#include "tests/app/app_fixture.h"

#ifndef TESSIVAL_RENDER
#error "TESSIVAL_RENDER must name the tool's path"
#endif

namespace {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

constexpr QRgb kGrid = qRgb(200, 200, 200);
constexpr QRgb kBackground = qRgb(240, 240, 240);

double Ratio() { return qApp->devicePixelRatio(); }

using fixture::Noise;

class DpiTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    wav = dir.Write("noise.wav", MakeWav(2, 8000, Noise(2 * 16000)));
    ASSERT_TRUE(view->LoadWavFile(Wide(wav)));
    window->resize(700, 460);
    window->show();
    QApplication::processEvents();
  }
  TempDir dir;
  std::filesystem::path wav;
};

TEST_F(DpiTest, TheViewDrawsOnDevicePixelsAsTheToolDoes) {
  const double ratio = Ratio();
  QWidget* widget = view->GetWidget();
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The client rectangle counts device pixels.
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), static_cast<int>(std::lround(widget->width() * ratio)));
  EXPECT_EQ(client.Height(), static_cast<int>(std::lround(widget->height() * ratio)));
  ASSERT_EQ(shown.size(), QSize(client.Width(), client.Height()));

  const int dpi = static_cast<int>(std::lround(96 * ratio));
  const std::string png = (dir.path() / "tool.png").string();
  QProcess tool;
  tool.start(QStringLiteral(TESSIVAL_RENDER),
             {QStringLiteral("--size"), QStringLiteral("%1x%2").arg(client.Width()).arg(client.Height()),
              QStringLiteral("--dpi"), QString::number(dpi), QStringLiteral("-o"), QString::fromStdString(png),
              QString::fromStdString(wav.string())});
  ASSERT_TRUE(tool.waitForFinished(60000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  const QImage drawn = QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(drawn.size(), shown.size());
  int differing = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != shown.pixel(x, y) && differing++ == 0)
        ADD_FAILURE() << "first difference at (" << x << ", " << y << ") at ratio " << ratio;
  EXPECT_EQ(differing, 0);

  // A grid dot is one device pixel: the vertical line at x = 0 is 3 pixels
  // on, 3 off down its length, and the column beside it holds none of it.
  for (int y = 0; y < 9; ++y) EXPECT_EQ(shown.pixel(0, y), y % 6 < 3 ? kGrid : kBackground) << "row " << y;
  EXPECT_EQ(shown.pixel(1, 1), kBackground);
}

TEST_F(DpiTest, PointerPositionsArriveInDevicePixels) {
  const double ratio = Ratio();
  QWidget* widget = view->GetWidget();
  const QPointF at(200.25, 100.25);
  const QPoint device(static_cast<int>(std::floor(at.x() * ratio)), static_cast<int>(std::floor(at.y() * ratio)));

  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  EXPECT_EQ(view->m_lastMousePos, CPoint(device.x(), device.y()));
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);

  // One notch forward zooms by 1.5 about the pointer's device column: the
  // offset becomes -(1.5 - 1) x that column.
  view->ResetView();
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  EXPECT_EQ(view->m_zoomFactor, 1.5);
  EXPECT_EQ(view->m_offsetX, -device.x() / 2);
}

TEST_F(DpiTest, TheViewSitsInsideASunkenClientEdge) {
  // The frame asks for a client edge: 2 pixels drawn around the view, whose
  // client area lies inside it.
  QWidget* central = window->centralWidget();
  QWidget* widget = view->GetWidget();
  ASSERT_NE(central, widget);
  EXPECT_EQ(widget->parentWidget(), central);
  EXPECT_EQ(widget->geometry(), central->rect().adjusted(2, 2, -2, -2));
}

}  // namespace
