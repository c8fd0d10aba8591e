// Keyboard input: Qt key events become window messages, key states answer
// GetKeyState, and frames see every key press first. Pointer events are
// translated in pointer.cpp.

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QPointer>
#include <array>
#include <limits>

#include "platform/wnd/qt_internal.h"

namespace {

// An override of the live modifier and button state. It is set only while an AfxInputScope is
// alive, so that GetKeyState answers as of the event being delivered rather than as of the moment
// Qt is asked.
struct InputState {
  Qt::KeyboardModifiers modifiers;
  Qt::MouseButtons buttons;
  bool valid = false;
};
// Starts invalid, so until a scope is opened the Current* readers fall back to Qt's own state.
InputState g_input;
// Down state per virtual key code, written by AfxNoteKey and read by GetKeyState for every key
// except Shift, Ctrl, Alt and the mouse buttons.
std::array<bool, 256> g_keyDown{};
AfxLockStateReader g_lockReader;

// Returns the scoped value while a scope is active, otherwise Qt's live modifiers, and NoModifier
// before a QGuiApplication exists.
Qt::KeyboardModifiers CurrentModifiers() {
  if (g_input.valid) return g_input.modifiers;
  return qGuiApp ? QGuiApplication::keyboardModifiers() : Qt::NoModifier;
}

Qt::MouseButtons CurrentButtons() {
  if (g_input.valid) return g_input.buttons;
  return qGuiApp ? QGuiApplication::mouseButtons() : Qt::NoButton;
}

// US keyboard: the key that gives a shifted symbol.
UINT ShiftedSymbolKey(int key) {
  // Gives the key a shifted symbol is typed on, so that Key_Exclam reports '1' as it would with
  // Shift held. Returns 0 for any other key, which callers take to mean the key has no virtual key
  // code.
  switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    default: return 0;
  }
}

}  // namespace

// Returns the virtual key code for a Qt key, or 0 when none matches. The keypad is tested first
// because Qt reports keypad digits and operators with the same key values as the main keys. For
// example, Key_5 with KeypadModifier gives VK_NUMPAD0 + 5, while without the modifier it gives
// '5'.
UINT AfxVirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Slash: return VK_DIVIDE;
      // The keypad decimal key is mapped from both Period and Comma, so either symbol the layout
      // produces reports VK_DECIMAL.
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      case Qt::Key_Enter: return VK_RETURN;
      case Qt::Key_Clear: return VK_CLEAR;
      default: break;  // keypad navigation keys share the main keys' codes
    }
  }
  // Qt's values for A–Z and 0–9 are their uppercase ASCII codes, which are also their virtual key
  // codes, so they pass through unchanged.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>(key);
  // For example, Key_F3 minus Key_F1 is 2, which gives VK_F1 + 2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Backtab, the key Qt reports for Shift+Tab, becomes plain VK_TAB, and the Shift is read from
    // the modifiers.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Semicolon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Slash: return VK_OEM_2;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_BracketRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: return VK_OEM_7;
    default: return ShiftedSymbolKey(key);
  }
}

// Saves the previous global state and installs the given one. The destructor puts the saved values
// back, so nested scopes unwind to the outer scope's values and the outermost unwinds to invalid.
AfxInputScope::AfxInputScope(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
    : m_prevModifiers(g_input.modifiers), m_prevButtons(g_input.buttons), m_prevValid(g_input.valid) {
  g_input.modifiers = modifiers;
  g_input.buttons = buttons;
  g_input.valid = true;
}

AfxInputScope::~AfxInputScope() {
  g_input.modifiers = m_prevModifiers;
  g_input.buttons = m_prevButtons;
  g_input.valid = m_prevValid;
}

// Codes of 256 and above are ignored rather than stored.
void AfxNoteKey(UINT vk, bool down) {
  if (vk < g_keyDown.size()) g_keyDown[vk] = down;
}

void AfxSetLockStateReader(AfxLockStateReader reader) { g_lockReader = std::move(reader); }

// Sets the high bit (SHORT min) when the key is down. For Caps Lock, Num Lock and Scroll Lock it
// also sets bit 0 when the indicator is on. For example, Caps Lock held down while lit gives kDown
// | 1, which is -32767 as a SHORT.
SHORT GetKeyState(int nVirtKey) {
  constexpr SHORT kDown = std::numeric_limits<SHORT>::min();  // high bit
  const UINT vk = static_cast<UINT>(nVirtKey);
  bool down = false;
  switch (vk) {
    case VK_SHIFT: down = CurrentModifiers().testFlag(Qt::ShiftModifier); break;
    case VK_CONTROL: down = CurrentModifiers().testFlag(Qt::ControlModifier); break;
    case VK_MENU: down = CurrentModifiers().testFlag(Qt::AltModifier); break;
    case VK_LBUTTON: down = CurrentButtons().testFlag(Qt::LeftButton); break;
    case VK_RBUTTON: down = CurrentButtons().testFlag(Qt::RightButton); break;
    case VK_MBUTTON: down = CurrentButtons().testFlag(Qt::MiddleButton); break;
    // Keys outside the modifier and button cases come from the table, which only translated key
    // events update, so a key pressed while another application had focus reads as up.
    default: down = vk < g_keyDown.size() && g_keyDown[vk]; break;
  }
  SHORT state = down ? kDown : 0;
  if (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL) {
    // A reader installed with AfxSetLockStateReader takes precedence over the cached display
    // reading.
    bool on = g_lockReader ? g_lockReader(vk) : AfxReadLockIndicator(vk);
    if (on) state = static_cast<SHORT>(state | 1);
  }
  return state;
}

namespace {

// Modifiers as of a key event, counting the modifier key the event itself
// presses or releases.
Qt::KeyboardModifiers KeyEventModifiers(const QKeyEvent* e) {
  // When the event is itself Shift, Ctrl or Alt, that flag is set on press and cleared on release.
  // For example, releasing Ctrl alone reports Ctrl as up, whatever e->modifiers() held.
  Qt::KeyboardModifiers m = e->modifiers();
  Qt::KeyboardModifier own = Qt::NoModifier;
  switch (e->key()) {
    case Qt::Key_Shift: own = Qt::ShiftModifier; break;
    case Qt::Key_Control: own = Qt::ControlModifier; break;
    case Qt::Key_Alt: own = Qt::AltModifier; break;
    default: break;
  }
  if (own != Qt::NoModifier) m.setFlag(own, e->type() == QEvent::KeyPress);
  return m;
}

// Packs the Win32 key lParam: a repeat count of 1 in the low word, and in the high word the scan
// code's low byte plus the KF_ flags. The extended flag marks the navigation keys outside the
// keypad and the keypad's Enter and Slash. For example, a first press of scan code 0x1C without
// Alt gives 0x001C0001.
LPARAM KeyLParam(const QKeyEvent* e, bool up, bool alt) {
  UINT flags = static_cast<UINT>(e->nativeScanCode() & 0xFF);
  switch (e->key()) {
    case Qt::Key_Insert: case Qt::Key_Delete: case Qt::Key_Home: case Qt::Key_End:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_Up: case Qt::Key_Down:
      if (!e->modifiers().testFlag(Qt::KeypadModifier)) flags |= KF_EXTENDED;
      break;
    case Qt::Key_Enter: case Qt::Key_Slash:
      if (e->modifiers().testFlag(Qt::KeypadModifier)) flags |= KF_EXTENDED;
      break;
    default:
      break;
  }
  if (alt) flags |= KF_ALTDOWN;
  // The previous-state bit is set on release and on auto-repeat, because in both cases the key was
  // already down.
  if (up || e->isAutoRepeat()) flags |= KF_REPEAT;
  if (up) flags |= KF_UP;
  return static_cast<LPARAM>(static_cast<DWORD>(1u | (flags << 16)));
}

}  // namespace

// Returns true when the event is consumed. Pointer events go to the pointer translator, and key
// events become WM_(SYS)KEYDOWN/UP. Context menu events are swallowed, and a resize sends WM_SIZE
// but still lets Qt go on.
bool AfxTranslateQtEvent(CWnd* wnd, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return AfxTranslatePointerEvent(wnd, event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* e = static_cast<QKeyEvent*>(event);
      const bool up = event->type() == QEvent::KeyRelease;
      // Auto-repeat arrives as repeated key-downs only.
      if (up && e->isAutoRepeat()) return true;
      UINT vk = AfxVirtualKeyFromQt(e->key(), e->modifiers());
      // Keys with no virtual key code are left to Qt.
      if (vk == 0) return false;
      Qt::KeyboardModifiers mods = KeyEventModifiers(e);
      // Alt counts only without Ctrl, so Ctrl+Alt combinations arrive as ordinary key messages.
      const bool alt = mods.testFlag(Qt::AltModifier) && !mods.testFlag(Qt::ControlModifier);
      // Pressing Alt alone gives vk VK_MENU with Alt set, hence WM_SYSKEYDOWN. Its release clears
      // Alt in mods, yet the VK_MENU case still makes it WM_SYSKEYUP.
      const bool sys = alt || vk == VK_F10 || (vk == VK_MENU && !mods.testFlag(Qt::ControlModifier));
      UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
      // The table is updated before delivery, so a handler that calls GetKeyState on its own key
      // sees the new state.
      AfxNoteKey(vk, !up);
      AfxInputScope scope(mods, QGuiApplication::mouseButtons());
      AfxDeliverMessage(wnd, message, vk, KeyLParam(e, up, alt));
      event->accept();
      return true;
    }
    case QEvent::ContextMenu:
      // Context menus come from the default processing of the button and
      // key messages, never from Qt's own event.
      event->accept();
      return true;
    case QEvent::Resize: {
      auto* e = static_cast<QResizeEvent*>(event);
      QWidget* w = wnd->GetWidget();
      UINT type = SIZE_RESTORED;
      // Maximized is tested after minimized, so it wins if both are reported.
      if (w && w->isWindow() && w->isMinimized()) type = SIZE_MINIMIZED;
      if (w && w->isWindow() && w->isMaximized()) type = SIZE_MAXIMIZED;
      const QSize size = e->size();
      // MAKELPARAM packs the width into the low 16 bits and the height into the high 16 bits.
      AfxDeliverMessage(wnd, WM_SIZE, type, MAKELPARAM(size.width(), size.height()));
      return false;  // the widget's own resize handling goes on
    }
    default:
      return false;
  }
}

namespace {

// Offers key presses to the accelerator table of the frame they belong to.
// Sees every key release too, wherever it goes: the lock indicators are
// read afresh after one.
class AcceleratorFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Any key release, whichever object it goes to, drops the cached lock indicators, so the next
  // lock-key query reads fresh. Only key presses on widgets go on to the accelerator lookup.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) AfxForgetLockIndicators();
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Keys inside an open menu belong to the menu.
    if (QApplication::activePopupWidget()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    CWnd* top = CWnd::FromWidget(widget->window());
    if (!top) return false;
    // The frame is the top-level window itself when that window is a frame, otherwise its parent
    // frame.
    CFrameWnd* frame = top->IsFrameWnd() ? static_cast<CFrameWnd*>(top) : top->GetParentFrame();
    if (!frame || !frame->GetWidget()) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    UINT vk = AfxVirtualKeyFromQt(e->key(), e->modifiers());
    if (vk == 0) return false;
    Qt::KeyboardModifiers mods = e->modifiers();
    UINT id = frame->TranslateAccelerator(vk, mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::ShiftModifier),
                                          mods.testFlag(Qt::AltModifier));
    // An id of 0 means no accelerator matched, so the key goes on to its widget.
    if (id == 0) return false;
    AfxInputScope scope(mods, QGuiApplication::mouseButtons());
    // A high word of 1 marks the command as coming from an accelerator, where the menu mirror
    // sends 0. Returning true keeps the key from the focused widget.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 1), 0);
    return true;
  }
};

}  // namespace

// Installs at most one filter. The static QPointer becomes null if the filter, a child of the
// application, is destroyed, so a later application instance gets a new one. Without an
// application object nothing happens.
void AfxInstallAcceleratorFilter() {
  static QPointer<AcceleratorFilter> filter;
  if (filter || !QCoreApplication::instance()) return;
  filter = new AcceleratorFilter(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
}
