// Pointer input: Qt's mouse and wheel events become window messages, the
// wheel counted in notches.

#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>

#include "platform/wnd/qt_internal.h"

UINT AfxMouseFlagsFromQt(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  UINT flags = 0;
  if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
  if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (modifiers & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (modifiers & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

namespace {

// Wheel input in notches. Qt reports a classic wheel as 120 units of
// angle per notch, but smooth scrolling (touchpads, high-resolution wheels,
// X11 with XInput 2) as many small events: 8 events of 15 for one notch.
// The units are added up per axis for one window at a time (an event for
// another window starts afresh), and a message goes out each
// time the sum reaches a whole notch, carrying the whole notches (a fast
// double notch of 240 in one event stays one message of 240) and keeping
// the rest for later. Turning the other way starts a new sum.
constexpr int kUnitsPerNotch = 120;
// An event with a pixel delta and no angle delta (some touchpads) counts 2
// units per pixel: 60 pixels of travel make one notch, the distance a notch
// scrolls a list (three lines of twenty pixels).
constexpr int kUnitsPerPixel = 2;

struct WheelSum {
  QPointer<QWidget> widget;  // the window the sums belong to
  int vertical = 0;
  int horizontal = 0;
};
WheelSum g_wheel;

struct WheelNotches {
  bool delivered = false;
  Qt::Orientation axis = Qt::Vertical;
  short delta = 0;
};

WheelNotches ReadWheelNotches(CWnd* wnd, const QWheelEvent* e) {
  QPoint units = e->angleDelta();
  if (units.isNull()) units = e->pixelDelta() * kUnitsPerPixel;
  // Scroll-phase notifications without movement are not wheel messages; a
  // plain event without any movement is one, of delta 0, as it comes.
  if (units.isNull()) {
    if (e->phase() != Qt::NoScrollPhase) return {};
    return {true, Qt::Vertical, 0};
  }
  // Qt turns the wheel horizontal while Alt is held; it is the vertical
  // wheel all the same.
  if (e->modifiers().testFlag(Qt::AltModifier) && units.y() == 0) units = units.transposed();
  const bool horizontal = units.y() == 0;
  const int d = horizontal ? units.x() : units.y();

  QWidget* widget = wnd->GetWidget();
  if (g_wheel.widget != widget) g_wheel = WheelSum{widget, 0, 0};
  int& sum = horizontal ? g_wheel.horizontal : g_wheel.vertical;
  if ((sum > 0 && d < 0) || (sum < 0 && d > 0)) sum = 0;
  sum = std::clamp(sum + d, -32768, 32767);
  const int whole = sum / kUnitsPerNotch * kUnitsPerNotch;  // toward zero
  if (whole == 0) return {};
  sum -= whole;
  return {true, horizontal ? Qt::Horizontal : Qt::Vertical, static_cast<short>(whole)};
}

}  // namespace

bool AfxTranslatePointerEvent(CWnd* wnd, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      UINT message = 0;
      const bool press = event->type() != QEvent::MouseButtonRelease;
      if (event->type() == QEvent::MouseMove) {
        message = WM_MOUSEMOVE;
      } else if (e->button() == Qt::LeftButton) {
        message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      } else if (e->button() == Qt::RightButton) {
        message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      } else if (e->button() == Qt::MiddleButton) {
        message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      } else {
        return false;
      }
      // A double click arrives as a second button-down: the view's drag
      // starts on every press.
      const QPoint p = AfxClientPoint(wnd, e->position());
      AfxInputScope scope(e->modifiers(), e->buttons());
      AfxDeliverMessage(wnd, message, AfxMouseFlagsFromQt(e->buttons(), e->modifiers()), MAKELPARAM(p.x(), p.y()));
      event->accept();
      return true;
    }
    case QEvent::Wheel: {
      auto* e = static_cast<QWheelEvent*>(event);
      WheelNotches notches = ReadWheelNotches(wnd, e);
      if (!notches.delivered) return true;
      const bool horizontal = notches.axis == Qt::Horizontal;
      const QPoint g = e->globalPosition().toPoint();
      AfxInputScope scope(e->modifiers(), e->buttons());
      AfxDeliverMessage(wnd, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                        MAKEWPARAM(static_cast<int>(AfxMouseFlagsFromQt(e->buttons(), e->modifiers())),
                                   notches.delta),
                        MAKELPARAM(g.x(), g.y()));
      event->accept();
      return true;
    }
    default:
      return false;
  }
}
