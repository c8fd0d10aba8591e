// The headless port: windows without a display (window_headless.h).

#include "platform/wnd/window_headless.h"

#include <algorithm>
#include <deque>
#include <map>

#include "platform/core/message_box.h"
#include "platform/wnd/print_port.h"
#include "platform/wnd/view.h"
#include "platform/wnd/window_port.h"

namespace {

// The created windows, in creation order.
std::vector<CWnd*> g_windows;
std::map<const CWnd*, CString> g_texts;
CWnd* g_focus = nullptr;

struct Posted {
  CWnd* wnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::deque<Posted> g_posted;

struct Timer {
  CWnd* wnd;
  UINT_PTR id;
};
std::vector<Timer> g_timers;

bool IsLive(const CWnd* wnd) { return std::find(g_windows.begin(), g_windows.end(), wnd) != g_windows.end(); }

constexpr const wchar_t* kFailedToStart = L"The print job could not be started.";

}  // namespace

void WndPort::Create(CWnd& wnd, const CREATESTRUCT& cs) {
  g_windows.push_back(&wnd);
  wnd.m_widgetlessClientWidth = cs.cx > 0 ? cs.cx : 0;
  wnd.m_widgetlessClientHeight = cs.cy > 0 ? cs.cy : 0;
  if (cs.lpszName) g_texts[&wnd] = CString(cs.lpszName);
}

void WndPort::Created(CWnd& /*wnd*/) {}

void WndPort::Destroy(CWnd& wnd) {
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), &wnd), g_windows.end());
  g_texts.erase(&wnd);
  if (g_focus == &wnd) g_focus = nullptr;
  // Messages posted to it are dropped, as a destroyed window's are.
  for (Posted& p : g_posted)
    if (p.wnd == &wnd) p.wnd = nullptr;
  std::erase_if(g_timers, [&wnd](const Timer& t) { return t.wnd == &wnd; });
}

void WndPort::Release(CWnd& wnd) { Destroy(wnd); }

std::vector<CWnd*> WndPort::Children(const CWnd& wnd) {
  std::vector<CWnd*> out;
  for (CWnd* w : g_windows)
    if (w->GetParent() == &wnd) out.push_back(w);
  return out;
}

void WndPort::ScheduleRepaint(CWnd& /*wnd*/) {}
void WndPort::GrabMouse(CWnd& /*wnd*/) {}
void WndPort::ReleaseMouse(CWnd& /*wnd*/) {}

int AfxDeliverPostedMessages() {
  std::deque<Posted> batch;
  batch.swap(g_posted);
  int delivered = 0;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const Posted p = batch[i];
    // A window destroyed by an earlier message of the batch drops its own.
    if (!p.wnd || !IsLive(p.wnd)) continue;
    AfxDeliverMessage(p.wnd, p.message, p.wParam, p.lParam);
    ++delivered;
  }
  return delivered;
}

int AfxFireTimers() {
  // A handler may set or kill timers: the batch is the timers as they are now.
  const std::vector<Timer> batch = g_timers;
  int delivered = 0;
  for (const Timer& t : batch) {
    const bool stillSet = std::any_of(g_timers.begin(), g_timers.end(),
                                      [&t](const Timer& u) { return u.wnd == t.wnd && u.id == t.id; });
    if (!stillSet) continue;
    AfxDeliverMessage(t.wnd, WM_TIMER, t.id, 0);
    ++delivered;
  }
  return delivered;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT /*nElapse*/) {
  if (!m_bCreated || nIDEvent == 0) return 0;
  KillTimer(nIDEvent);
  g_timers.push_back({this, nIDEvent});
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  return std::erase_if(g_timers, [this, nIDEvent](const Timer& t) { return t.wnd == this && t.id == nIDEvent; })
             ? TRUE
             : FALSE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_bCreated) return FALSE;
  g_posted.push_back({this, message, wParam, lParam});
  return TRUE;
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  lpRect->left = 0;
  lpRect->top = 0;
  lpRect->right = m_widgetlessClientWidth;
  lpRect->bottom = m_widgetlessClientHeight;
}

void CWnd::GetWindowRect(LPRECT lpRect) const { GetClientRect(lpRect); }

void CWnd::ScreenToClient(LPPOINT /*lpPoint*/) const {}
void CWnd::ClientToScreen(LPPOINT /*lpPoint*/) const {}

void CWnd::MoveWindow(int /*x*/, int /*y*/, int nWidth, int nHeight, BOOL bRepaint) {
  SetHeadlessClientSize(std::max(nWidth, 0), std::max(nHeight, 0));
  if (bRepaint) Invalidate();
}

// Nothing to paint on: the paint happens when a caller draws the view onto
// a surface of its own.
void CWnd::UpdateWindow() { m_bUpdatePending = false; }

BOOL CWnd::ShowWindow(int nCmdShow) {
  const BOOL wasVisible = (m_dwStyle & WS_VISIBLE) ? TRUE : FALSE;
  if (nCmdShow == SW_HIDE) m_dwStyle &= ~WS_VISIBLE;
  else m_dwStyle |= WS_VISIBLE;
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_bCreated && (m_dwStyle & WS_VISIBLE) ? TRUE : FALSE; }

void CWnd::SetWindowText(LPCTSTR lpszString) {
  if (m_bCreated) g_texts[this] = CString(lpszString);
}

void CWnd::GetWindowText(CString& rString) const {
  const auto it = g_texts.find(this);
  rString = it == g_texts.end() ? CString() : it->second;
}

CWnd* CWnd::SetFocus() {
  CWnd* previous = g_focus;
  if (m_bCreated) g_focus = this;
  return previous;
}

CWnd* CWnd::GetFocus() { return g_focus; }

SHORT GetKeyState(int /*nVirtKey*/) { return 0; }

// A headless view is drawn by whoever holds a surface (OnDraw on a memory
// DC); a paint message finds none.
void CView::OnPaint() {}

QWidget* CView::CreateNativeWidget(const CREATESTRUCT& /*cs*/, QWidget* /*parentWidget*/) { return nullptr; }
QWidget* CWnd::CreateNativeWidget(const CREATESTRUCT& /*cs*/, QWidget* /*parentWidget*/) { return nullptr; }

bool AfxPrinterAvailable() { return false; }

void AfxRunPrintJob(CView* /*view*/, CPrintInfo& /*info*/) {
  AfxSetPrintOutcome(AfxPrintOutcome::Failed);
  AfxMessageBox(kFailedToStart, MB_OK);
}
