#include "tests/fuzz/fuzz_paint.h"

#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/wnd/document.h"
#include "view/tessival_view.h"

// Paints the loaded view with the real paint pass into small memory
// surfaces, at zooms and offsets taken from the input's first bytes, and
// checks that the paint leaves a margin around the client area alone.
void FuzzPaint(CTessivalView& view, const std::uint8_t* data, std::size_t size) {
  static CDocument* document = [&] {
    auto* d = new CDocument;
    d->AddView(&view);
    return d;
  }();
  (void)document;
  constexpr COLORREF kSentinel = RGB(1, 2, 3);
  const int sizes[][2] = {{64, 48}, {1, 1}, {40, 700}};
  const int zoomSteps = size > 1 ? data[1] % 24 : 0;
  const int pan = size > 2 ? static_cast<int>(static_cast<std::int8_t>(data[2])) * 97 : 0;
  for (const auto& wh : sizes) {
    CDC dc;
    CBitmap bitmap;
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, wh[0] + 4, wh[1] + 4);
    CBitmap* kept = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, wh[0] + 4, wh[1] + 4, kSentinel);
    view.SetHeadlessClientSize(wh[0], wh[1]);
    view.ResetView();
    view.OnDraw(&dc);  // records the client rectangle for the anchors below
    for (int z = 0; z < zoomSteps; ++z) view.ZoomInAt(wh[0] / 3);
    view.PanBy(pan);
    view.m_bSelecting = size > 3 && (data[3] & 1);
    view.m_selStart.x = size > 4 ? data[4] - 100 : 0;
    view.m_selEnd.x = size > 5 ? data[5] : 0;
    view.OnDraw(&dc);
    for (int y = 0; y < wh[1] + 4; ++y)
      for (int x = wh[0]; x < wh[0] + 4; ++x)
        if (dc.GetPixel(x, y) != kSentinel) std::abort();
    for (int x = 0; x < wh[0]; ++x)
      if (dc.GetPixel(x, wh[1]) != kSentinel) std::abort();
    dc.SelectObject(kept);
  }
  view.m_bSelecting = FALSE;
}
