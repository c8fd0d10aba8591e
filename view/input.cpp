// The view's input: left-button drags pan or sweep the selection band, the
// wheel zooms about the pointer, keys reset, pan and zoom about the middle,
// and the right button opens the context menu. Every change of the picture
// is a repaint request of the whole client area; drawing waits for the next
// paint.
//
// The drag has three states, kept in m_bDragging and m_bSelecting:
//   idle        0 0   no capture
//   panning     1 0   the view holds the capture
//   selecting   1 1   the view holds the capture
// Ctrl at the press settles pan or select; Ctrl later changes nothing. When
// the release is lost (the capture went elsewhere), the state stays set:
// moves with the left button down go on with the drag and the next release
// in the view ends it.

#include "platform/wnd/menu.h"
#include "res/resource.h"
#include "view/tessival_view.h"

namespace {

// Keys of the key table that have no name in the platform's list.
constexpr UINT kKeyC = 'C';

// The context menu's texts.
constexpr LPCTSTR kOpenText = L"打开WAV文件(&O)";
constexpr LPCTSTR kZoomResetText = L"重置缩放(&R)";
constexpr LPCTSTR kZoomInText = L"放大(&I)";
constexpr LPCTSTR kZoomOutText = L"缩小(&U)";
constexpr LPCTSTR kToggleChannelText = L"切换声道显示(&C)";

// Arrow keys move the waveform by this many pixels.
constexpr int kArrowPanPixels = 20;

}  // namespace

void CTessivalView::OnContextMenu(CWnd* /*pWnd*/, CPoint point) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenuW(MF_STRING, ID_FILE_OPEN, kOpenText);
  menu.AppendMenuW(MF_SEPARATOR);
  menu.AppendMenuW(MF_STRING, ID_ZOOM_RESET, kZoomResetText);
  menu.AppendMenuW(MF_STRING, ID_ZOOM_IN, kZoomInText);
  menu.AppendMenuW(MF_STRING, ID_ZOOM_OUT, kZoomOutText);
  if (m_wavHeader.numChannels == 2) {
    menu.AppendMenuW(MF_SEPARATOR);
    menu.AppendMenuW(MF_STRING, ID_TOGGLE_CHANNEL, kToggleChannelText);
  }
  if (m_audioData.empty()) {
    // The toggle is greyed by command even when the menu lacks it; that
    // finds nothing and changes nothing.
    menu.EnableMenuItem(ID_ZOOM_RESET, MF_BYCOMMAND | MF_GRAYED);
    menu.EnableMenuItem(ID_ZOOM_IN, MF_BYCOMMAND | MF_GRAYED);
    menu.EnableMenuItem(ID_ZOOM_OUT, MF_BYCOMMAND | MF_GRAYED);
    menu.EnableMenuItem(ID_TOGGLE_CHANNEL, MF_BYCOMMAND | MF_GRAYED);
  }

  // The point is used as it comes: (-1, -1) from the keyboard puts the menu
  // at the screen's top-left corner.
  const UINT chosen =
      static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
  switch (chosen) {
    case ID_FILE_OPEN:
      OnFileOpen();
      break;
    case ID_ZOOM_RESET:
      ResetView();
      InvalidateRect(nullptr, TRUE);
      break;
    case ID_ZOOM_IN:
      ZoomInAt(clientWidth() / 2);
      InvalidateRect(nullptr, TRUE);
      break;
    case ID_ZOOM_OUT:
      ZoomOutAt(clientWidth() / 2);
      InvalidateRect(nullptr, TRUE);
      break;
    case ID_TOGGLE_CHANNEL:
      m_bChannelToggle = m_bChannelToggle ? FALSE : TRUE;
      InvalidateRect(nullptr, TRUE);
      break;
    default:
      break;  // dismissed
  }
  // The menu is destroyed with the object, on every path.
}

void CTessivalView::OnRButtonUp(UINT /*nFlags*/, CPoint point) {
  ClientToScreen(&point);
  // No default processing: it would raise a second menu for this click.
  OnContextMenu(this, point);
}

void CTessivalView::OnLButtonDown(UINT nFlags, CPoint point) {
  SetCapture();
  m_bDragging = TRUE;
  m_lastMousePos = point;
  if (nFlags & MK_CONTROL) {
    m_bSelecting = TRUE;
    m_selEnd = point;
    m_selStart = point;
  }
  Default();
}

void CTessivalView::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bDragging && (nFlags & MK_LBUTTON)) {
    if (m_bSelecting) {
      m_selEnd = point;
      InvalidateRect(nullptr, TRUE);
    } else {
      // The last position follows each step, so the total pan is the
      // pointer's total horizontal travel.
      PanBy(point.x - m_lastMousePos.x);
      InvalidateRect(nullptr, TRUE);
      m_lastMousePos = point;
    }
  }
  Default();
}

void CTessivalView::OnLButtonUp(UINT /*nFlags*/, CPoint /*point*/) {
  if (m_bDragging) {
    ::ReleaseCapture();
    m_bDragging = FALSE;
    // The band stays on screen until the next repaint, which no longer
    // draws it.
    m_bSelecting = FALSE;
  }
  Default();
}

BOOL CTessivalView::OnMouseWheel(UINT /*nFlags*/, short zDelta, CPoint point) {
  ScreenToClient(&point);
  // One step per message, whatever the delta; a zero delta zooms out.
  if (zDelta > 0) {
    ZoomInAt(point.x);
  } else {
    ZoomOutAt(point.x);
  }
  InvalidateRect(nullptr, TRUE);
  return TRUE;
}

void CTessivalView::OnKeyDown(UINT nChar, UINT /*nRepCnt*/, UINT /*nFlags*/) {
  // Each key-down is one step; auto-repeat arrives as more key-downs.
  switch (nChar) {
    case VK_ESCAPE:
      CancelLoad();
      break;
    case VK_HOME:
      ResetView();
      InvalidateRect(nullptr, TRUE);
      break;
    case VK_LEFT:
      PanBy(kArrowPanPixels);
      InvalidateRect(nullptr, TRUE);
      break;
    case VK_RIGHT:
      PanBy(-kArrowPanPixels);
      InvalidateRect(nullptr, TRUE);
      break;
    case kKeyC:
      // Ctrl+C itself is the frame's copy accelerator and never gets here;
      // other C presses with Ctrl down do (Ctrl+Shift+C).
      if (GetKeyState(VK_CONTROL) < 0 && m_wavHeader.numChannels == 2) {
        m_bChannelToggle = m_bChannelToggle ? FALSE : TRUE;
        InvalidateRect(nullptr, TRUE);
      }
      break;
    case VK_ADD:
    case VK_OEM_PLUS:
      ZoomInAt(clientWidth() / 2);
      InvalidateRect(nullptr, TRUE);
      break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      ZoomOutAt(clientWidth() / 2);
      InvalidateRect(nullptr, TRUE);
      break;
    default:
      break;
  }
  Default();
}

void CTessivalView::OnSize(UINT /*nType*/, int /*cx*/, int /*cy*/) {
  Default();
  // The new size is not stored: the next paint records it.
  InvalidateRect(nullptr, TRUE);
}

void CTessivalView::OnRButtonDown(UINT /*nFlags*/, CPoint /*point*/) { Default(); }
