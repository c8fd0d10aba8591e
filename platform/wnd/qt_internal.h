#pragma once
// Qt-facing internals of the window layer: the widgets that stand behind
// CWnd objects, the event translation, images from the resource set. Include
// only from platform/wnd/*.cpp and from test mains.

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "platform/core/seam.h"
#include "platform/wnd/frame.h"

class QFileDialog;
class QPainter;

// Sets up a Qt file dialog as the request asks: open or save, title,
// filters, the default extension for typed names, the starting folder and
// the initial name.
void AfxConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// Translates a Qt input event for wnd's widget into its window message and
// delivers it. TRUE when the event was one that maps to a message (it is
// then consumed: the default processing has happened inside DefWindowProc).
bool AfxTranslateQtEvent(CWnd* wnd, QEvent* event);
// The pointer's share of it: button presses, releases, moves and the wheel
// (pointer.cpp). The wheel's units are added up per window and delivered
// in whole notches; a wheel event for another window starts a new sum.
bool AfxTranslatePointerEvent(CWnd* wnd, QEvent* event);

// The virtual-key code of a Qt key, 0 when there is none. Keys that differ
// only by Shift on a US keyboard give the unshifted key's code ("+" is the
// "=" key, 187; "!" is "1"); KeypadModifier selects the keypad codes.
UINT AfxVirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// MK_ flags of a pointer event's buttons and modifiers.
UINT AfxMouseFlagsFromQt(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// Input state as of the message being handled, for GetKeyState.
class AfxInputScope {
 public:
  AfxInputScope(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  ~AfxInputScope();
  AfxInputScope(const AfxInputScope&) = delete;
  AfxInputScope& operator=(const AfxInputScope&) = delete;

 private:
  Qt::KeyboardModifiers m_prevModifiers;
  Qt::MouseButtons m_prevButtons;
  bool m_prevValid;
};
// Records a key going down or up (for GetKeyState of ordinary keys).
void AfxNoteKey(UINT vk, bool down);

// How the lock keys' states are read: the default asks the X server (Xkb
// indicators "Caps Lock", "Num Lock", "Scroll Lock") through Qt's X11
// native interface, and answers "off" on platforms without one (offscreen,
// Wayland). Tests install their own reader; nullptr restores the default.
using AfxLockStateReader = std::function<bool(UINT vk)>;
void AfxSetLockStateReader(AfxLockStateReader reader);
// Under the default reader: one reading of the display's lock indicators
// (a mask of the bits below) serves for 20 ms, so that the three panes of an
// idle pass cost one request; every key release drops it, as releasing Caps
// Lock is what turns its light off. The source is the X server unless one
// is installed (nullptr restores it).
inline constexpr unsigned kLockIndicatorCaps = 1u << 0;
inline constexpr unsigned kLockIndicatorNum = 1u << 1;
inline constexpr unsigned kLockIndicatorScroll = 1u << 2;
using AfxLockIndicatorSource = std::function<unsigned()>;
void AfxSetLockIndicatorSource(AfxLockIndicatorSource source);
bool AfxReadLockIndicator(UINT vk);
void AfxForgetLockIndicators();

// Installs, once, the application-wide filter through which every frame
// sees key presses before the focused widget.
void AfxInstallAcceleratorFilter();

// The painter of the paint event being handled for wnd, or nullptr.
QPainter* AfxCurrentPainter(const CWnd* wnd);

// Images from the resource set.
QIcon AfxLoadIcon(UINT nID);
// Image index of a toolbar bitmap, the background colour (192,192,192)
// made transparent so that the button face shows through.
QImage AfxLoadToolBarImage(UINT nID, int index);
// Text for Qt to show: bytes of a name that were not UTF-8 show as U+FFFD.
QString AfxQString(const CString& s);
CString AfxFromQString(const QString& s);
class CWinApp;
// The desktop's name for the program (resources' desktopId, else app's
// application identifier); empty when it has neither.
QString AfxDesktopId(const CWinApp* app);
// A path Qt found on disk (a dialog's choice). Qt shows the bytes of a name
// that are not UTF-8 as U+FFFD; the name of the file that shows so in its
// folder is put back, when exactly one does.
CString AfxFromQtPath(const QString& s);

// Makes qmenu show menu's items: texts ("\t" puts the key text at the right
// edge), separators, greyed and checked states; items trigger commands on
// frame. Rebuilds only when the menu changed since the last call.
void AfxMirrorMenu(QMenu* qmenu, CMenu* menu, CFrameWnd* frame);
// The command id behind an action the layer made (0 for separators and
// popups).
UINT AfxActionCommand(const QAction* action);

// A child window (views and plain windows).
class WndWidget : public QWidget {
 public:
  WndWidget(CWnd* wnd, QWidget* parent);
  void detach() { m_wnd = nullptr; }
  CWnd* wnd() const { return m_wnd; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CWnd* m_wnd;
};

class FrameWidget : public QMainWindow {
 public:
  FrameWidget(CFrameWnd* frame, QWidget* parent);
  void detach() { m_frame = nullptr; }
  CFrameWnd* frame() const { return m_frame; }
  // Builds the menu bar from the frame's menu.
  void buildMenuBar(CMenu* menu);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  CFrameWnd* m_frame;
};

class ToolBarWidget : public QToolBar {
 public:
  ToolBarWidget(CToolBar* bar, QWidget* parent);
  void detach() { m_bar = nullptr; }
  CToolBar* bar() const { return m_bar; }
  // Idle check: a button's prompt stays only while the pointer is on it.
  void checkPrompt();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void endPrompt();
  // Activates the frame's window and gives its active view the focus.
  void returnKeyboard();
  CToolBar* m_bar;
  QPointer<QToolButton> m_promptButton;  // the button whose prompt is shown
};

class StatusBarWidget : public QStatusBar {
 public:
  StatusBarWidget(CStatusBar* bar, QWidget* parent);
  void detach() { m_bar = nullptr; }

 protected:
  bool event(QEvent* event) override;

 private:
  CStatusBar* m_bar;
};

// A point of a Qt event on wnd's widget in wnd's client coordinates: Qt's
// logical pixels, at every device-pixel ratio.
QPoint AfxClientPoint(const CWnd* wnd, const QPointF& widgetPos);
// The same point in wnd's screen coordinates (ClientToScreen of the above).
QPoint AfxScreenPoint(const CWnd* wnd, const QPointF& widgetPos);

// Detaches any of the layer's widgets from its CWnd.
void AfxDetachWidget(QWidget* widget);

// Dialogs from templates (qt_seam.cpp). Dialog units become pixels with
// the dialog font's base units: baseX the average width of the 52 Latin
// letters (rounded), baseY the font's height; x pixels = x * baseX / 4,
// y pixels = y * baseY / 8, each rounded.
struct AfxDialogResource;
class QDialog;
struct AfxDialogUnits {
  int baseX;
  int baseY;
};
QFont AfxDialogFont(const AfxDialogResource& res);
AfxDialogUnits AfxDialogBaseUnits(const QFont& font);
QRect AfxDialogUnitsToPixels(const AfxDialogUnits& units, int x, int y, int cx, int cy);
// Fills dialog with the template's caption, font, size and controls. OK
// (and any button but Cancel) ends it with its id; Cancel, Escape and the
// close box with QDialog::Rejected.
void AfxBuildDialog(QDialog& dialog, const AfxDialogResource& res);
// The preview window: a toolbar (Print, One/Two Page, Zoom In, Zoom Out,
// Close) over the pages. Returns ID_FILE_PRINT when Print closed it, else
// 0; numPagesOut is the page count shown last.
struct PrintPreviewRequest;
UINT AfxRunPrintPreview(const PrintPreviewRequest& request, int& numPagesOut, QWidget* parent);
