// The lock keys' states on X11: the core keyboard's Xkb indicators, asked
// of the display Qt is connected to. Other platforms (offscreen, Wayland)
// have no such display here and report every lock as off. Kept apart from
// the Qt event code because the X11 headers define names such as KeyPress.

#include <QGuiApplication>

#if defined(TESSIVAL_WITH_X11) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>

bool AfxReadX11Indicator(const char* name) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return false;
  Display* display = x11->display();
  Atom atom = XInternAtom(display, name, True);
  if (atom == 0) return false;
  Bool on = False;
  if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
  return on != False;
}
#else
bool AfxReadX11Indicator(const char* /*name*/) { return false; }
#endif
