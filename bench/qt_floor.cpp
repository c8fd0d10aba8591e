// The least any picture drawn with Qt's text costs, for compare-peers.sh:
// load Qt's libraries, start the offscreen GUI application, draw one line of
// text in the viewer's font into a 1000 x 600 image, exit. No file is read
// and nothing is written; tessival-render cannot start faster than this.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "compare-peers-qt-floor";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  QImage image(1000, 600, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(10, 590, QStringLiteral("0.00s"));
  }
  // The text's pixels decide the exit status, so none of the work can be
  // left out.
  for (int y = 570; y < 600; ++y)
    for (int x = 0; x < 60; ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return 0;
  return 3;
}
