// The lock keys' states: a reading of the display's lock indicators, kept
// for a moment so that the three panes of an idle pass cost one request.
// On X11 the indicators are the core keyboard's Xkb indicators, asked of
// the display Qt is connected to; other platforms (offscreen, Wayland) have
// no such display here and report every lock as off. Kept apart from the Qt
// event code because the X11 headers define names such as KeyPress.

#include <QElapsedTimer>
#include <QGuiApplication>

#include "platform/wnd/qt_internal.h"

namespace {

unsigned ReadX11Indicators();

AfxLockIndicatorSource g_source;
QElapsedTimer g_lastRead;  // invalid: no reading kept
unsigned g_indicators = 0;

}  // namespace

void AfxSetLockIndicatorSource(AfxLockIndicatorSource source) {
  g_source = std::move(source);
  AfxForgetLockIndicators();
}

void AfxForgetLockIndicators() { g_lastRead.invalidate(); }

bool AfxReadLockIndicator(UINT vk) {
  // A reading costs a round trip to the server (tens of microseconds).
  constexpr qint64 kFreshForMs = 20;
  if (!g_lastRead.isValid() || g_lastRead.elapsed() > kFreshForMs) {
    g_indicators = g_source ? g_source() : ReadX11Indicators();
    g_lastRead.start();
  }
  switch (vk) {
    case VK_CAPITAL: return (g_indicators & kLockIndicatorCaps) != 0;
    case VK_NUMLOCK: return (g_indicators & kLockIndicatorNum) != 0;
    case VK_SCROLL: return (g_indicators & kLockIndicatorScroll) != 0;
    default: return false;
  }
}

#if defined(TESSIVAL_WITH_X11) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>

namespace {

unsigned ReadX11Indicators() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return 0;
  Display* display = x11->display();
  // The indicators' indices are looked up once per display; each reading is
  // then one request for the state of all indicators.
  struct Named {
    const char* name;
    unsigned bit;
    int index;
  };
  static Display* indexedDisplay = nullptr;
  static Named named[] = {{"Caps Lock", kLockIndicatorCaps, -1},
                          {"Num Lock", kLockIndicatorNum, -1},
                          {"Scroll Lock", kLockIndicatorScroll, -1}};
  if (indexedDisplay != display) {
    indexedDisplay = display;
    for (Named& n : named) {
      n.index = -1;
      Atom atom = XInternAtom(display, n.name, True);
      if (atom == 0 || !XkbGetNamedIndicator(display, atom, &n.index, nullptr, nullptr, nullptr)) n.index = -1;
    }
  }
  unsigned int state = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success) return 0;
  unsigned indicators = 0;
  for (const Named& n : named)
    if (n.index >= 0 && ((state >> n.index) & 1u)) indicators |= n.bit;
  return indicators;
}

}  // namespace
#else
namespace {
unsigned ReadX11Indicators() { return 0; }
}  // namespace
#endif
