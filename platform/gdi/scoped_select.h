#pragma once
// A drawing object selected into a surface for one scope: the object it
// replaced is selected back when the scope ends, also when an exception
// leaves it.
//
// Declare the object before its selection so that the kept object is back
// in the surface before the object is deleted:
//   CPen pen(PS_DOT, 1, kGridColor);
//   ScopedSelect<CPen> keep(pDC, &pen);   // pen selected
//   ...                                    // } keep restores, pen deleted
//
// A selection that fails (SelectObject gives null) restores nothing.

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
