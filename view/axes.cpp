// The plot's frame of reference, drawn before the traces: dotted grid, time
// labels along the bottom, amplitude labels at the left, stereo captions.

#include <optional>
#include <vector>

#include "platform/gdi/dc.h"
#include "view/paint_geometry.h"
#include "view/paint_objects.h"
#include "view/tessival_view.h"

using geometry::WrapAdd;

namespace {

constexpr COLORREF kGridColor = RGB(200, 200, 200);
constexpr COLORREF kLabelColor = RGB(100, 100, 100);
constexpr int kCaptionPointTenths = 100;

}  // namespace

// Drawn while the background mode is still opaque: the gaps of the dotted
// lines are painted in the background colour, also where they cross lines
// drawn before them.
void CTessivalView::DrawGrid(CDC* pDC) const {
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);
  CPen pen(PS_DOT, 1, kGridColor);
  ScopedSelect<CPen> keep(pDC, &pen);

  // Each horizontal line covers columns 0 .. W - 1 (LineTo leaves its end
  // point out).
  for (const paint::Level& level : paint::Levels(g, m_wavHeader.numChannels)) {
    pDC->MoveTo(0, level.y);
    pDC->LineTo(g.W, level.y);
  }
  for (int x : paint::VerticalGridColumns(g.W, m_zoomFactor, m_offsetX)) {
    pDC->MoveTo(x, 0);
    pDC->LineTo(x, g.H);
  }
}

// Labels "m:ss" at (x + 2, H - 20) in the surface's default font, far
// enough apart to be read (see ForEachTimeLabel); where fewer than two of
// those stand wholly in view, finer labels between them ("m:ss", "m:ss.d",
// "m:ss.dd" or "m:ss.ddd", see ForEachFinerLabel), each kept clear of the
// amplitude labels; where still none shows, the time of the sample nearest
// the middle (PositionLabel). A file whose header gives a sample rate of 0
// has no time scale: it gets no time labels.
void CTessivalView::DrawTimeAxis(CDC* pDC) const {
  const int n = static_cast<int>(Frames());
  if (n == 0) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);
  pDC->SetTextColor(kLabelColor);
  pDC->SetBkMode(TRANSPARENT);

  // Labels stand at least the widest one's width apart: the digits of the
  // default font are of one width, so that is the label of the last second,
  // with as many decimals as the step shows.
  const std::uint32_t rate = m_wavHeader.sampleRate;
  const int lastSecond = rate == 0 ? 0 : static_cast<int>(static_cast<std::uint32_t>(n - 1) / rate);
  auto spacingOf = [pDC](const std::wstring& widest) {
    return static_cast<double>(pDC->GetTextExtent(CString(widest)).cx) + paint::kTimeLabelGap;
  };
  const std::wstring widest = paint::TimeLabelText(lastSecond);
  const paint::TimeLabelSpacing spacing{
      spacingOf(widest),
      {spacingOf(widest + L".0"), spacingOf(widest + L".00"), spacingOf(widest + L".000")},
      pDC->GetTextExtent(CString(widest)).cy};
  // The amplitude labels' cells, drawn next in the same font.
  std::vector<CRect> amplitude;
  for (const paint::Label& label : paint::AmplitudeLabels(g, m_wavHeader.numChannels)) {
    const CSize size = pDC->GetTextExtent(CString(label.text));
    amplitude.emplace_back(label.x, label.y, WrapAdd(label.x, size.cx), WrapAdd(label.y, size.cy));
  }
  for (const paint::Label& label : paint::TimeLabels(viewport(), g.H, rate, spacing, amplitude))
    pDC->TextOut(label.x, label.y, CString(label.text));
}

// "%.1f" labels, their top 8 rows above the grid line they name; the centre
// lines carry none.
void CTessivalView::DrawAmplitudeAxis(CDC* pDC) const {
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);
  pDC->SetTextColor(kLabelColor);
  pDC->SetBkMode(TRANSPARENT);
  for (const paint::Label& label : paint::AmplitudeLabels(g, m_wavHeader.numChannels))
    pDC->TextOut(label.x, label.y, CString(label.text));
}

// Stereo only. The captions stand at fixed rows: they do not follow
// m_offsetY.
void CTessivalView::DrawChannelLabels(CDC* pDC) const {
  if (m_wavHeader.numChannels != 2) return;
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);
  pDC->SetBkMode(TRANSPARENT);

  // A font that cannot be made leaves the surface's font in use.
  CFont font;
  std::optional<ScopedSelect<CFont>> keep;
  if (font.CreatePointFont(kCaptionPointTenths, kDefaultFontFace)) keep.emplace(pDC, &font);

  pDC->SetTextColor(kLeftChannelColor);
  pDC->TextOut(paint::kCaptionX, paint::kLeftCaptionY, CString(L"Left (L)"));
  pDC->SetTextColor(kRightChannelColor);
  pDC->TextOut(paint::kCaptionX, WrapAdd(g.h, paint::kRightCaptionDy), CString(L"Right (R)"));
}
