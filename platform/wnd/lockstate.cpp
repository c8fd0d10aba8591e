// The lock keys' states on X11: the core keyboard's Xkb indicators, asked
// of the display Qt is connected to. Other platforms (offscreen, Wayland)
// have no such display here and report every lock as off. Kept apart from
// the Qt event code because the X11 headers define names such as KeyPress.

#include <QElapsedTimer>
#include <QGuiApplication>

#if defined(TESSIVAL_WITH_X11) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>

#include <map>
#include <string>

bool AfxReadX11Indicator(const char* name) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return false;
  Display* display = x11->display();
  // The indicator's index is looked up once per display; each reading is
  // then one request for the state of all indicators.
  static Display* indexedDisplay = nullptr;
  static std::map<std::string, int> indices;
  if (indexedDisplay != display) {
    indices.clear();
    indexedDisplay = display;
  }
  auto it = indices.find(name);
  if (it == indices.end()) {
    int index = -1;
    Atom atom = XInternAtom(display, name, True);
    if (atom == 0 || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr)) index = -1;
    it = indices.emplace(name, index).first;
  }
  if (it->second < 0) return false;
  // One reading serves the three indicators of an idle pass: the request
  // costs a round trip to the server (tens of microseconds).
  static QElapsedTimer lastRead;
  static unsigned int state = 0;
  constexpr qint64 kFreshForMs = 20;
  if (!lastRead.isValid() || lastRead.elapsed() > kFreshForMs) {
    state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) state = 0;
    lastRead.start();
  }
  return (state >> it->second) & 1u;
}
#else
bool AfxReadX11Indicator(const char* /*name*/) { return false; }
#endif
