// The waveform traces: one polyline vertex for every sample in the visible
// range, nothing reduced per pixel.
//
// This per-sample walk is the reference picture: a faster path must draw
// exactly what it draws.

#include <algorithm>
#include <cstdint>

#include "platform/gdi/dc.h"
#include "view/paint_geometry.h"
#include "view/paint_objects.h"
#include "view/tessival_view.h"

namespace {

constexpr COLORREF kMonoTraceColor = RGB(0, 100, 200);
constexpr COLORREF kDividerColor = RGB(150, 150, 150);
constexpr COLORREF kUpperTraceColor = RGB(200, 0, 0);  // as the caption "Left (L)"
constexpr COLORREF kLowerTraceColor = RGB(0, 0, 200);  // as the caption "Right (R)"
constexpr int kDividerWidth = 2;

// The walk over samples i0 .. stop - 1 (none when i0 >= stop): a sample
// whose x lies off screen (x < 0 or x > W) adds no vertex; the first vertex
// drawn is a MoveTo, every later one a LineTo. x never decreases with i, so
// the vertices form one connected polyline; samples sharing a column each
// add their own vertex, a vertical stroke through their rows.
template <typename SampleToX, typename RowOf>
void WalkTrace(CDC* pDC, int i0, int stop, int W, const std::int16_t* samples, SampleToX sampleToX, RowOf rowOf) {
  bool first = true;
  for (int i = i0; i < stop; ++i) {
    const int x = sampleToX(i);
    if (x < 0 || x > W) continue;
    const int y = rowOf(samples[i]);
    if (first) {
      pDC->MoveTo(x, y);
      first = false;
    } else {
      pDC->LineTo(x, y);
    }
  }
}

}  // namespace

void CTessivalView::DrawWaveform(CDC* pDC) const {
  if (m_audioData.empty()) return;
  if (m_wavHeader.numChannels == 1)
    DrawMonoWaveform(pDC);
  else if (m_wavHeader.numChannels == 2)
    DrawStereoWaveform(pDC);
}

void CTessivalView::DrawMonoWaveform(CDC* pDC) const {
  if (m_leftChannel.empty()) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  CPen pen(PS_SOLID, 1, kMonoTraceColor);
  ScopedSelect<CPen> keep(pDC, &pen);

  int start = 0;
  int end = 0;
  GetVisibleRange(start, end);
  const int n = static_cast<int>(m_leftChannel.size());
  const int i0 = std::min(start, n - 1);
  const int e = std::min(end, n);
  auto toX = [this](int i) { return SampleToX(i); };
  // No clamp: at the scale of H full scale stays a quarter height from c0.
  WalkTrace(pDC, i0, e, g.W, m_leftChannel.data(), toX, [&g](int s) { return paint::SampleRow(g.c0, s, g.H); });
}

void CTessivalView::DrawStereoWaveform(CDC* pDC) const {
  if (m_leftChannel.empty() || m_rightChannel.empty()) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  int start = 0;
  int end = 0;
  GetVisibleRange(start, end);
  // Both traces map with N, the length of the first channel.
  const int n = static_cast<int>(m_leftChannel.size());
  const int nRight = static_cast<int>(m_rightChannel.size());
  const int i0 = std::min(start, n - 1);
  const int e = std::min(end, n);
  auto toX = [this](int i) { return SampleToX(i); };

  // Declared before the selection so that the kept pen is back before they
  // are deleted.
  CPen dividerPen;
  CPen upperPen;
  CPen lowerPen;
  MakePen(dividerPen, PS_SOLID, kDividerWidth, kDividerColor);
  ScopedSelect<CPen> keep(pDC, &dividerPen);
  // The divider stays on row h whatever m_offsetY is.
  pDC->MoveTo(0, g.h);
  pDC->LineTo(g.W, g.h);

  MakePen(upperPen, PS_SOLID, 1, kUpperTraceColor);
  pDC->SelectObject(&upperPen);
  WalkTrace(pDC, i0, e, g.W, m_leftChannel.data(), toX, [&g](int s) { return paint::UpperTraceRow(g, s); });

  // A new polyline over the same range, ending where the second channel
  // ends (one sample earlier for an odd sample count).
  MakePen(lowerPen, PS_SOLID, 1, kLowerTraceColor);
  pDC->SelectObject(&lowerPen);
  WalkTrace(pDC, i0, std::min(e, nRight), g.W, m_rightChannel.data(), toX,
            [&g](int s) { return paint::LowerTraceRow(g, s); });
}
