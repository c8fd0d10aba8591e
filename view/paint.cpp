// The paint pass: everything is composed off-screen and reaches the target
// in one block copy, so the window never shows a half-drawn picture.

#include <optional>

#include "platform/gdi/dc.h"
#include "view/paint_geometry.h"
#include "view/paint_objects.h"
#include "view/tessival_view.h"

namespace {

constexpr COLORREF kBackgroundColor = RGB(240, 240, 240);
constexpr COLORREF kPromptColor = RGB(100, 100, 100);
constexpr COLORREF kBandColor = RGB(100, 150, 255);
constexpr int kPromptPointTenths = 120;

// 35 characters: two lines, broken at the line feed.
constexpr const wchar_t* kPromptText = L"请打开WAV文件 (Ctrl+O)\n支持单声道和立体声16位PCM格式";

// The prompt of an empty view. DT_VCENTER without DT_SINGLELINE centres
// nothing vertically: the first line's top is row 0 and the second line
// follows one line height lower, each centred across the width.
void DrawPrompt(CDC* pDC, const CRect& client) {
  pDC->SetTextColor(kPromptColor);
  pDC->SetBkMode(TRANSPARENT);
  // A font that cannot be made leaves the surface's font in use.
  CFont font;
  std::optional<ScopedSelect<CFont>> keep;
  if (font.CreatePointFont(kPromptPointTenths, kDefaultFontFace)) keep.emplace(pDC, &font);
  CRect rect = client;
  pDC->DrawText(CString(kPromptText), &rect, DT_CENTER | DT_VCENTER);
}

// The selection band: every pixel of the band's columns becomes its colour
// AND RGB(100,150,255), so what lies under it stays visible, tinted blue.
void DrawSelectionBand(CDC* pDC, int x0, int x1, int H) {
  CBrush brush(kBandColor);
  ScopedSelect<CBrush> keep(pDC, &brush);
  CRect rect = paint::BandRect(x0, x1, H);
  pDC->SetROP2(R2_MASKPEN);
  pDC->FillRect(&rect, &brush);
  pDC->SetROP2(R2_COPYPEN);
}

// The whole picture on the off-screen surface: the background, then the
// prompt of an empty view, or the grid, the labels, the traces (unless
// left out) and the band.
void Compose(CTessivalView& view, CDC* memDC, const CRect& client, int H, bool traces) {
  // Also leaves the background colour RGB(240,240,240) in the surface, with
  // the background mode still opaque: the grid's gaps are painted in it.
  memDC->FillSolidRect(&client, kBackgroundColor);

  if (view.SampleCount() == 0) {
    DrawPrompt(memDC, client);
    return;
  }
  view.DrawGrid(memDC);
  view.DrawTimeAxis(memDC);
  view.DrawAmplitudeAxis(memDC);
  view.DrawChannelLabels(memDC);
  if (traces) view.DrawWaveform(memDC);
  if (view.m_bSelecting) DrawSelectionBand(memDC, view.m_selStart.x, view.m_selEnd.x, H);
}

}  // namespace

void CTessivalView::OnDraw(CDC* pDC) {
  if (m_pDocument == nullptr) return;

  GetClientRect(&m_clientRect);
  const paint::Layout g = paint::MakeLayout(m_clientRect, m_offsetY);

  // The traces read the store, which may map the file: a file written in
  // place shows its new samples at once where the picture reads samples,
  // while the summaries still hold the old ones. So the file is looked at
  // before the traces are drawn and again after. A change made before is
  // followed at once (not at the watch's next tick). A write that overlaps
  // the drawing is seen after it: the system moves the file's times (and
  // a cut its size) before the written data lands in its pages, so any
  // write whose data the traces could have read has already changed the
  // stamp when they are done; one that lands later is not in the picture.
  // A picture drawn across a change is never shown: the change is
  // followed and the picture drawn again, or, when the file was followed
  // within the last tick (it keeps changing), drawn without its traces
  // until the watch follows it.
  bool traces = ShownFileIntact() || FollowShownFileNow();
  for (;;) {
    // A fresh surface for each picture (a dotted pen's pattern goes on
    // from where the surface's last line left it). Released in reverse
    // order when the picture is done or an exception leaves: the kept
    // bitmap is selected back, the bitmap deleted, then the surface.
    CDC memDC;
    if (!memDC.CreateCompatibleDC(pDC)) AfxThrowResourceException();
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(pDC, g.W, g.H)) AfxThrowResourceException();
    ScopedSelect<CBitmap> keepBitmap(&memDC, &bitmap);
    Compose(*this, &memDC, m_clientRect, g.H, traces);
    if (!traces || SampleCount() == 0 || ShownFileIntact()) {
      pDC->BitBlt(0, 0, g.W, g.H, &memDC, 0, 0, SRCCOPY);
      return;
    }
    traces = FollowShownFileNow();
  }
}
