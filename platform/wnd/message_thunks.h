#pragma once
// The window messages' entries for message maps: each ON_WM_ macro names a
// handler of the class and a thunk that unpacks WPARAM/LPARAM the Win32 way.

#include <cstdint>

#include "platform/wnd/msgmap.h"
#include "platform/wnd/window.h"

// Window-message thunks: each unpacks WPARAM/LPARAM the Win32 way.
template <auto F>
LRESULT AfxThunkCreate(CCmdTarget* t, WPARAM, LPARAM l) {
  return (static_cast<AfxHandlerClass<F>*>(t)->*F)(reinterpret_cast<LPCREATESTRUCT>(l));
}
template <auto F>
LRESULT AfxThunkVoid(CCmdTarget* t, WPARAM, LPARAM) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)();
  return 0;
}
template <auto F>
LRESULT AfxThunkSize(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT>(w), LOWORD(static_cast<std::uintptr_t>(l)),
                                             HIWORD(static_cast<std::uintptr_t>(l)));
  return 0;
}
template <auto F>
LRESULT AfxThunkTimer(CCmdTarget* t, WPARAM w, LPARAM) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT_PTR>(w));
  return 0;
}
template <auto F>
LRESULT AfxThunkFlagsPoint(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT>(w), CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
  return 0;
}
template <auto F>
LRESULT AfxThunkWheel(CCmdTarget* t, WPARAM w, LPARAM l) {
  return (static_cast<AfxHandlerClass<F>*>(t)->*F)(LOWORD(w), static_cast<short>(HIWORD(w)),
                                                    CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)))
             ? TRUE
             : FALSE;
}
template <auto F>
LRESULT AfxThunkKey(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(static_cast<UINT>(w), LOWORD(static_cast<std::uintptr_t>(l)),
                                             HIWORD(static_cast<std::uintptr_t>(l)));
  return 0;
}
template <auto F>
LRESULT AfxThunkContextMenu(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(reinterpret_cast<CWnd*>(w), CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
  return 0;
}
template <auto F>
LRESULT AfxThunkFocus(CCmdTarget* t, WPARAM w, LPARAM) {
  (static_cast<AfxHandlerClass<F>*>(t)->*F)(reinterpret_cast<CWnd*>(w));
  return 0;
}
template <auto F>
LRESULT AfxThunkMessage(CCmdTarget* t, WPARAM w, LPARAM l) {
  return (static_cast<AfxHandlerClass<F>*>(t)->*F)(w, l);
}

#define AFX_WM_ENTRY_(msg, thunk, fn) {(msg), 0, 0, 0, &thunk<fn>},
// int OnCreate(LPCREATESTRUCT)
#define ON_WM_CREATE() AFX_WM_ENTRY_(WM_CREATE, AfxThunkCreate, &ThisClass::OnCreate)
// void OnDestroy(), OnNcDestroy(), OnClose(), OnPaint()
#define ON_WM_DESTROY() AFX_WM_ENTRY_(WM_DESTROY, AfxThunkVoid, &ThisClass::OnDestroy)
#define ON_WM_NCDESTROY() AFX_WM_ENTRY_(WM_NCDESTROY, AfxThunkVoid, &ThisClass::OnNcDestroy)
#define ON_WM_CLOSE() AFX_WM_ENTRY_(WM_CLOSE, AfxThunkVoid, &ThisClass::OnClose)
#define ON_WM_PAINT() AFX_WM_ENTRY_(WM_PAINT, AfxThunkVoid, &ThisClass::OnPaint)
// void OnSize(UINT nType, int cx, int cy)
#define ON_WM_SIZE() AFX_WM_ENTRY_(WM_SIZE, AfxThunkSize, &ThisClass::OnSize)
// void OnTimer(UINT_PTR nIDEvent)
#define ON_WM_TIMER() AFX_WM_ENTRY_(WM_TIMER, AfxThunkTimer, &ThisClass::OnTimer)
// void OnXxx(UINT nFlags, CPoint point): client point, MK_ flags
#define ON_WM_MOUSEMOVE() AFX_WM_ENTRY_(WM_MOUSEMOVE, AfxThunkFlagsPoint, &ThisClass::OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_WM_ENTRY_(WM_LBUTTONDOWN, AfxThunkFlagsPoint, &ThisClass::OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_WM_ENTRY_(WM_LBUTTONUP, AfxThunkFlagsPoint, &ThisClass::OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_WM_ENTRY_(WM_LBUTTONDBLCLK, AfxThunkFlagsPoint, &ThisClass::OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_WM_ENTRY_(WM_RBUTTONDOWN, AfxThunkFlagsPoint, &ThisClass::OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_WM_ENTRY_(WM_RBUTTONUP, AfxThunkFlagsPoint, &ThisClass::OnRButtonUp)
#define ON_WM_MBUTTONDOWN() AFX_WM_ENTRY_(WM_MBUTTONDOWN, AfxThunkFlagsPoint, &ThisClass::OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_WM_ENTRY_(WM_MBUTTONUP, AfxThunkFlagsPoint, &ThisClass::OnMButtonUp)
// BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt): pt in screen coordinates
#define ON_WM_MOUSEWHEEL() AFX_WM_ENTRY_(WM_MOUSEWHEEL, AfxThunkWheel, &ThisClass::OnMouseWheel)
// void OnXxx(UINT nChar, UINT nRepCnt, UINT nFlags)
#define ON_WM_KEYDOWN() AFX_WM_ENTRY_(WM_KEYDOWN, AfxThunkKey, &ThisClass::OnKeyDown)
#define ON_WM_KEYUP() AFX_WM_ENTRY_(WM_KEYUP, AfxThunkKey, &ThisClass::OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_WM_ENTRY_(WM_SYSKEYDOWN, AfxThunkKey, &ThisClass::OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_WM_ENTRY_(WM_SYSKEYUP, AfxThunkKey, &ThisClass::OnSysKeyUp)
// void OnContextMenu(CWnd* pWnd, CPoint pos): pos in screen coordinates, (-1, -1) from the keyboard
#define ON_WM_CONTEXTMENU() AFX_WM_ENTRY_(WM_CONTEXTMENU, AfxThunkContextMenu, &ThisClass::OnContextMenu)
// void OnSetFocus(CWnd* pOldWnd), OnKillFocus(CWnd* pNewWnd)
#define ON_WM_SETFOCUS() AFX_WM_ENTRY_(WM_SETFOCUS, AfxThunkFocus, &ThisClass::OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_WM_ENTRY_(WM_KILLFOCUS, AfxThunkFocus, &ThisClass::OnKillFocus)
// LRESULT OnXxx(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) AFX_WM_ENTRY_(message, AfxThunkMessage, memberFxn)
