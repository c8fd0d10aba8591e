#include "tests/fuzz/fuzz_paint.h"

#include "view/tessival_view.h"

// The paint pass is not built yet: exercise the viewport arithmetic the
// paint will use over the visible range, at a few zooms and offsets.
void FuzzPaint(CTessivalView& view, const std::uint8_t* data, std::size_t size) {
  const int sizes[][2] = {{64, 48}, {1, 1}, {300, 2000}};
  const int step = size > 0 ? data[0] : 0;
  for (const auto& wh : sizes) {
    view.m_clientRect = CRect(0, 0, wh[0], wh[1]);
    view.ResetView();
    for (int z = 0; z < 4; ++z) {
      int start = 0, end = 0;
      view.GetVisibleRange(start, end);
      const int n = static_cast<int>(view.m_leftChannel.size());
      for (int i = start < n - 1 ? start : n - 1; i < end && i < n; ++i) (void)view.SampleToX(i);
      view.ZoomInAt(step);
      view.PanBy(-step * 37);
    }
  }
}
