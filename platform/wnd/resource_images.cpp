// Images from the program's resource set: icons among the embedded files
// and toolbar bitmaps decoded from their palette rows.

#include <QIcon>
#include <QImage>

#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"

QIcon AfxLoadIcon(UINT nID) {
  const AfxIconResource* res = AfxFindIconResource(nID);
  if (!res) return QIcon();
  return QIcon(QStringLiteral(":/res/") + QString::fromLatin1(res->file));
}

QImage AfxLoadToolBarImage(UINT nID, int index) {
  const AfxBitmapResource* res = AfxFindBitmapResource(nID);
  if (!res || index < 0 || index >= res->imageCount) return QImage();
  const int w = res->width / res->imageCount;
  QImage image(w, res->height, QImage::Format_ARGB32);
  for (int y = 0; y < res->height; ++y) {
    const char* row = res->rows[index * res->height + y];
    for (int x = 0; x < w; ++x) {
      char c = row[x];
      int i = c == '.' ? 7 : (c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 7));
      DWORD rgb = g_afxStandardPalette[i];
      // The light grey background is the button face.
      image.setPixel(x, y, i == 7 ? 0x00000000u : (0xFF000000u | rgb));
    }
  }
  return image;
}
