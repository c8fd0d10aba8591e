#pragma once
// What the shared window code (window.cpp) asks of the port a window runs
// on. Each port defines all of these, together with the CWnd members that
// need the system (geometry, visibility, text, focus, posting): the Qt port
// in window_qt.cpp, the headless port in window_headless.cpp. A program
// links exactly one port.

#include <vector>

#include "platform/wnd/window.h"

struct WndPort {
  // Makes the native window for a window being created, as cs describes it.
  // The window counts as created from here on, before WM_CREATE.
  static void Create(CWnd& wnd, const CREATESTRUCT& cs);
  // After WM_CREATE succeeded: a visible top-level window is shown.
  static void Created(CWnd& wnd);
  // The native window goes (DestroyWindow, after the children).
  static void Destroy(CWnd& wnd);
  // The object goes while its native window may still be there.
  static void Release(CWnd& wnd);
  // Direct children that are CWnds, in creation order.
  static std::vector<CWnd*> Children(const CWnd& wnd);
  // A repaint request has been counted; the port schedules the paint.
  static void ScheduleRepaint(CWnd& wnd);
  // Every pointer event goes to wnd until released.
  static void GrabMouse(CWnd& wnd);
  static void ReleaseMouse(CWnd& wnd);
};
