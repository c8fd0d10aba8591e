#pragma once
// Window classes. At this stage only what the view's loader and viewport
// need: a repaint request that tests can count and the client rectangle.

#include "platform/core/seam.h"
#include "platform/core/types.h"

class CObject {
 public:
  virtual ~CObject() = default;
};

class CCmdTarget : public CObject {};

class CWnd : public CCmdTarget {
 public:
  // Marks the whole client area (rect == nullptr) for repainting. Never
  // paints at once.
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void GetClientRect(LPRECT rect) const;

  // Repaint requests made so far (for tests).
  int InvalidateCount() const { return m_invalidateCount; }
  // Client size used while the window has no on-screen widget.
  void SetHeadlessClientSize(int width, int height) {
    m_headlessWidth = width;
    m_headlessHeight = height;
  }

 private:
  int m_invalidateCount = 0;
  int m_headlessWidth = 0;
  int m_headlessHeight = 0;
};

class CDocument : public CCmdTarget {};

class CView : public CWnd {
 public:
  CDocument* m_pDocument = nullptr;
};
