// The view on a scaled screen. This binary runs once per device-pixel ratio
// (1, 1.5 and 2, set by QT_SCALE_FACTOR): the view lays out in logical
// pixels and its surface draws them at the screen's ratio, so its picture
// is the one tessival-render draws for the same logical size at --scale of
// that ratio, and pointer positions arrive in logical pixels.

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

TEST_F(DpiTest, TheViewDrawsTheToolsPictureAtTheScreensRatio) {
  const double ratio = Ratio();
  QWidget* widget = view->GetWidget();
  const QImage shown = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The client rectangle counts logical pixels; the grab has the device's.
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(client.Width(), widget->width());
  EXPECT_EQ(client.Height(), widget->height());
  ASSERT_EQ(shown.size(), QSize(static_cast<int>(std::lround(client.Width() * ratio)),
                                static_cast<int>(std::lround(client.Height() * ratio))));

  const std::string png = (dir.path() / "tool.png").string();
  QProcess tool;
  tool.start(QStringLiteral(TESSIVAL_RENDER),
             {QStringLiteral("--size"), QStringLiteral("%1x%2").arg(client.Width()).arg(client.Height()),
              QStringLiteral("--scale"), QString::number(ratio), QStringLiteral("-o"), QString::fromStdString(png),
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

  // The grid's vertical line at x = 0 is round(ratio) device pixels wide,
  // its dots and gaps 3 x round(ratio) long, and the column beside it
  // holds none of it.
  const int unit = static_cast<int>(std::floor(ratio + 0.5));
  for (int y = 0; y < 9 * unit; ++y)
    for (int x = 0; x < unit; ++x)
      EXPECT_EQ(shown.pixel(x, y), y % (6 * unit) < 3 * unit ? kGrid : kBackground) << "(" << x << ", " << y << ")";
  EXPECT_EQ(shown.pixel(unit, 1), kBackground);
}

TEST_F(DpiTest, PointerPositionsArriveInLogicalPixels) {
  QWidget* widget = view->GetWidget();
  const QPointF at(200.25, 100.25);

  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  EXPECT_EQ(view->m_lastMousePos, CPoint(200, 100));
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);

  // One notch forward zooms by 1.5 about the pointer's column: the offset
  // becomes -(1.5 - 1) x that column, at every ratio.
  view->ResetView();
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  EXPECT_EQ(view->m_zoomFactor, 1.5);
  EXPECT_EQ(view->m_offsetX, -100);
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
