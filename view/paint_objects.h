#pragma once
// Drawing objects inside one paint step: selected for a scope and the
// replaced object selected back when the scope ends, also when an
// exception (a pen or brush that cannot be made) leaves the pass.
//
// Declare the objects before their selection so that the kept object is
// back in the surface before they are deleted:
//   CPen pen(PS_DOT, 1, kGridColor);
//   ScopedSelect<CPen> keep(pDC, &pen);   // pen selected
//   ...                                    // } keep restores, pen deleted

#include "platform/core/exceptions.h"
#include "platform/gdi/dc.h"

template <typename T>
class ScopedSelect {
 public:
  ScopedSelect(CDC* dc, T* object) : m_dc(dc), m_kept(dc->SelectObject(object)) {}
  ~ScopedSelect() {
    if (m_kept != nullptr) m_dc->SelectObject(m_kept);
  }
  ScopedSelect(const ScopedSelect&) = delete;
  ScopedSelect& operator=(const ScopedSelect&) = delete;

 private:
  CDC* m_dc;
  T* m_kept;
};

// A pen made in place, or the platform's resource exception.
inline void MakePen(CPen& pen, int style, int width, COLORREF color) {
  if (!pen.CreatePen(style, width, color)) AfxThrowResourceException();
}
