#include "platform/wnd/window.h"

void CWnd::InvalidateRect(LPCRECT /*rect*/, BOOL /*erase*/) { ++m_invalidateCount; }

void CWnd::GetClientRect(LPRECT rect) const {
  rect->left = 0;
  rect->top = 0;
  rect->right = m_headlessWidth;
  rect->bottom = m_headlessHeight;
}
