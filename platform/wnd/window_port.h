#pragma once
// A port's whole contract: everything a port of the window layer defines.
// The shared code (window.cpp, view.cpp, print.cpp and the rest) asks
// nothing else of the system. Two ports exist: Qt (window_qt.cpp,
// keyboard.cpp, print_qt.cpp, qt_seam.cpp and the other *_qt / Qt-facing
// files) and headless (window_headless.cpp). A program links exactly one.
//
// 1. The hooks of struct WndPort below.
//
// 2. The CWnd members that need the system, declared in window.h:
//      QWidget* CreateNativeWidget(const CREATESTRUCT&, QWidget* parent)
//          (virtual; the headless port makes none and returns nullptr)
//      static CWnd* FromWidget(const QWidget*)          (Qt port)
//      BOOL PostMessage(UINT, WPARAM, LPARAM)
//          (queued for the port's loop; headless: AfxDeliverPostedMessages)
//      void GetClientRect(LPRECT) const
//          client size in logical pixels, at every device-pixel ratio
//      void GetWindowRect(LPRECT) const
//      void ScreenToClient(LPPOINT) const, void ClientToScreen(LPPOINT) const
//      void MoveWindow(int x, int y, int width, int height, BOOL repaint)
//      void UpdateWindow()
//      BOOL ShowWindow(int), BOOL IsWindowVisible() const
//      void SetWindowText(LPCTSTR), void GetWindowText(CString&) const
//      CWnd* SetFocus(), static CWnd* GetFocus()
//      UINT_PTR SetTimer(UINT_PTR, UINT), BOOL KillTimer(UINT_PTR)
//
// 3. The CView members, declared in view.h:
//      void OnPaint()
//          Calls OnDraw with a window surface (platform/wnd/painter_dc.h)
//          whose scale is the screen's device-pixel ratio, so the view
//          lays out in logical pixels and draws sharp at the device's; the
//          headless port has no screen and paints nothing here.
//      QWidget* CreateNativeWidget(const CREATESTRUCT&, QWidget* parent)
//
// 4. Input state: SHORT GetKeyState(int nVirtKey) (window.h);
//    pointer and wheel positions reach the windows in logical pixels.
//
// 5. Printing, declared in print_port.h: AfxPrinterAvailable() and
//    AfxRunPrintJob(view, info), which draws each page through a printer
//    surface (MakePrinterDC) at the scale AfxPrintScale gives for the
//    view's picture and the printable area, at the printer's dots. The Qt
//    port's preview (qt_seam.cpp) draws its pages the same way.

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
