#pragma once
// What the paint steps share beside the surface: pens made in place, and
// the colours that more than one step draws in. Objects are selected for a
// scope with ScopedSelect (platform/gdi/scoped_select.h).

#include "platform/core/exceptions.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/scoped_select.h"

// The stereo channels' colours: the upper trace and its caption "Left (L)",
// the lower trace and its caption "Right (R)".
inline constexpr COLORREF kLeftChannelColor = RGB(200, 0, 0);
inline constexpr COLORREF kRightChannelColor = RGB(0, 0, 200);

// A pen made in place, or the platform's resource exception.
inline void MakePen(CPen& pen, int style, int width, COLORREF color) {
  if (!pen.CreatePen(style, width, color)) AfxThrowResourceException();
}
