// Window messages from real Qt events: what a view's handlers receive, the
// default processing, capture and coordinate conversion, repaint requests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/message_box.h"
#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/view.h"
#include "platform/wnd/winapp.h"

namespace {

// One record per handler call, appended by note. For WM_TIMER, flags holds the timer id.
struct Received {
  UINT message;
  UINT flags;   // MK_ flags, or the key flags of a key message
  // Client coordinates for button and move messages; screen coordinates for wheel and context-menu
  // messages, as the tests check.
  CPoint point;
  // Set only by the wheel handler; zero otherwise.
  int delta;
  // Set only by OnKeyDown; zero otherwise.
  UINT vk;
  bool ctrlDown;  // GetKeyState(VK_CONTROL) < 0 inside the handler
};

// A view whose handlers only record what they receive. Only OnRButtonUp (when asked) and OnKeyDown
// pass the message on to Default, so the tests can see what default processing adds.
class ProbeView : public CView {
  DECLARE_DYNCREATE(ProbeView)

 public:
  // Kept in arrival order; tests clear it between table rows and read entries by index.
  std::vector<Received> log;
  // When true, the right-button release reaches Default, which the context-menu test shows raising
  // WM_CONTEXTMENU.
  bool defaultOnRButtonUp = false;
  // Counts OnDraw calls, so the repaint test can tell requesting a paint from painting.
  int draws = 0;

  // Fills the client area with one colour, off-screen, then one block copy.
  void OnDraw(CDC* pDC) override {
    ++draws;
    CRect rc;
    GetClientRect(&rc);
    CDC mem;
    mem.CreateCompatibleDC(pDC);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, rc.Width(), rc.Height());
    // The previous bitmap is kept so it can be selected back before mem and bitmap are destroyed.
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(&rc, RGB(10, 200, 30));
    // The repaint test checks this colour at (3, 3) and at the bottom-right pixel, so the copy
    // must cover the whole client area.
    pDC->BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
  }

 protected:
  void note(UINT message, UINT flags, CPoint p, int delta = 0, UINT vk = 0) {
    // The Ctrl state is read during dispatch. For example, the press sent with ControlModifier
    // records true, and the following move sent with ShiftModifier records false.
    log.push_back({message, flags, p, delta, vk, GetKeyState(VK_CONTROL) < 0});
  }
  void OnLButtonDown(UINT f, CPoint p) { note(WM_LBUTTONDOWN, f, p); }
  void OnMouseMove(UINT f, CPoint p) { note(WM_MOUSEMOVE, f, p); }
  void OnLButtonUp(UINT f, CPoint p) { note(WM_LBUTTONUP, f, p); }
  void OnRButtonUp(UINT f, CPoint p) {
    note(WM_RBUTTONUP, f, p);
    if (defaultOnRButtonUp) Default();
  }
  BOOL OnMouseWheel(UINT f, short delta, CPoint p) {
    note(WM_MOUSEWHEEL, f, p, delta);
    return TRUE;
  }
  void OnKeyDown(UINT vk, UINT /*repeat*/, UINT flags) {
    note(WM_KEYDOWN, flags, CPoint(), 0, vk);
    Default();
  }
  void OnContextMenu(CWnd*, CPoint p) { note(WM_CONTEXTMENU, 0, p); }
  // The id goes into flags so TimersDeliver... can count messages per timer.
  void OnTimer(UINT_PTR id) { note(WM_TIMER, static_cast<UINT>(id), CPoint()); }

  // Only the messages listed in the map below reach these handlers; all others get CView's
  // processing.
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(ProbeView, CView)
BEGIN_MESSAGE_MAP(ProbeView, CView)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_CONTEXTMENU()
  ON_WM_TIMER()
END_MESSAGE_MAP()

class ProbeDoc : public CDocument {
  // An empty document type, needed only so the template can create one by runtime class.
  DECLARE_DYNCREATE(ProbeDoc)
};
IMPLEMENT_DYNCREATE(ProbeDoc, CDocument)

// A frame without resources holding one ProbeView.
class WindowTest : public ::testing::Test {
 protected:
  // OpenDocumentFile(nullptr) has the template create the document, a resourceless frame and the
  // view. The frame becomes m_pMainWnd and the view its active view. A fatal assertion here keeps
  // the test body from running.
  void SetUp() override {
    app.AddDocTemplate(new CSingleDocTemplate(0, RUNTIME_CLASS(ProbeDoc), RUNTIME_CLASS(CFrameWnd),
                                              RUNTIME_CLASS(ProbeView)));
    ASSERT_NE(app.OpenDocumentFile(nullptr), nullptr);
    frame = static_cast<CFrameWnd*>(app.m_pMainWnd);
    view = static_cast<ProbeView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    frame->GetWidget()->resize(400, 300);
    // Lets the resize take effect before tests compare the client rectangle with the widget's
    // size.
    QApplication::processEvents();
    // Every synthetic event is sent directly to this widget.
    widget = view->GetWidget();
  }

  // Screen-point results are compared with this mapping, not fixed numbers, because the window's
  // screen position is not fixed.
  QPoint global(QPoint local) const { return widget->mapToGlobal(local); }
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, at, global(at), button, buttons, mods);
    // sendEvent dispatches synchronously, so the handler has logged the message before this
    // returns.
    QApplication::sendEvent(widget, &e);
  }
  void key(int qtKey, Qt::KeyboardModifiers mods) {
    // Only a press is sent; no release follows.
    QKeyEvent e(QEvent::KeyPress, qtKey, mods);
    QApplication::sendEvent(widget, &e);
  }

  // Declared before app, so it is constructed first and destroyed last.
  ScopedScriptedSeam seam;
  CWinApp app;
  CFrameWnd* frame = nullptr;
  ProbeView* view = nullptr;
  QWidget* widget = nullptr;
};

// Flags come from the buttons held and the modifiers, not from the button that changed. The move
// holds the left button and gets MK_LBUTTON; the release holds none and gets 0.
TEST_F(WindowTest, MouseMessagesCarryKeyStateFlagsAndClientPoints) {
  mouse(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  mouse(QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  mouse(QEvent::MouseButtonRelease, {16, 26}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(view->log.size(), 3u);
  EXPECT_EQ(view->log[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(view->log[0].flags, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(view->log[0].point, CPoint(10, 20));
  EXPECT_TRUE(view->log[0].ctrlDown);
  EXPECT_EQ(view->log[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(view->log[1].flags, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(view->log[1].point, CPoint(15, 25));
  EXPECT_FALSE(view->log[1].ctrlDown);
  EXPECT_EQ(view->log[2].message, WM_LBUTTONUP);
  EXPECT_EQ(view->log[2].flags, 0u);
  EXPECT_EQ(view->log[2].point, CPoint(16, 26));
}

// Delta is the vertical angle delta, and the point is in screen coordinates. A zero vertical delta
// with no phase is still delivered. A horizontal-only event or a ScrollBegin phase delivers
// nothing.
TEST_F(WindowTest, WheelGivesDeltaAndScreenPointAndOnlyVerticalWheels) {
  struct Row {
    QPoint angle;
    Qt::ScrollPhase phase;
    bool delivered;
    int delta;
  };
  const Row rows[] = {
      {{0, 120}, Qt::NoScrollPhase, true, 120},
      {{0, -240}, Qt::NoScrollPhase, true, -240},
      {{0, 0}, Qt::NoScrollPhase, true, 0},
      {{120, 0}, Qt::NoScrollPhase, false, 0},  // horizontal: not this message
      {{0, 0}, Qt::ScrollBegin, false, 0},      // a phase notification, no movement
  };
  const QPoint at(30, 40);
  for (const Row& row : rows) {
    view->log.clear();
    // Arguments: local and screen position, no pixel delta, the row's angle delta, no buttons,
    // Ctrl held, the row's phase, not inverted.
    QWheelEvent e(at, global(at), QPoint(), row.angle, Qt::NoButton, Qt::ControlModifier, row.phase, false);
    QApplication::sendEvent(widget, &e);
    ASSERT_EQ(view->log.size(), row.delivered ? 1u : 0u) << row.angle.x() << "," << row.angle.y();
    if (!row.delivered) continue;
    EXPECT_EQ(view->log[0].delta, row.delta);
    EXPECT_EQ(view->log[0].flags, MK_CONTROL);
    EXPECT_EQ(view->log[0].point, CPoint(global(at).x(), global(at).y()));
  }
}

// Part-notch amounts are accumulated per window. The view's 90 and the other window's 30 would
// make 120 together but raise nothing, and the other window's 30 + 90 raises exactly one message
// of 120.
TEST_F(WindowTest, PartNotchesCountForOneWindowAtATime) {
  auto* other = new ProbeView;  // a child of the view; deletes itself when destroyed
  // The child is created inside the view with control id 12, covering 100 x 80 pixels of client
  // area.
  ASSERT_TRUE(other->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 80), view, 12));
  QWidget* otherWidget = other->GetWidget();
  auto wheel = [this](QWidget* target, int units) {
    const QPoint at(30, 40);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, units), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
  };
  // 90 units on the view, then 30 on the other window: neither has a
  // notch. The other window's own 90 more make one.
  wheel(widget, 90);
  wheel(otherWidget, 30);
  EXPECT_TRUE(view->log.empty());
  EXPECT_TRUE(other->log.empty());
  wheel(otherWidget, 90);
  ASSERT_EQ(other->log.size(), 1u);
  EXPECT_EQ(other->log[0].delta, 120);
  EXPECT_TRUE(view->log.empty());
  // Per the comment at its creation, the object deletes itself here, so other is not touched
  // afterwards.
  other->DestroyWindow();
}

// The keypad modifier separates VK_ADD and VK_SUBTRACT from the main-keyboard codes. Ctrl+C still
// arrives as 'C', and the Ctrl state seen in the handler follows the event's modifiers.
TEST_F(WindowTest, KeysArriveAsVirtualKeyCodes) {
  struct Row {
    int key;
    Qt::KeyboardModifiers mods;
    UINT vk;
  };
  const Row rows[] = {
      {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD},
      {Qt::Key_Plus, Qt::ShiftModifier, VK_OEM_PLUS},  // Shift and the "=" key
      {Qt::Key_Equal, Qt::NoModifier, VK_OEM_PLUS},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Home, Qt::NoModifier, VK_HOME},
      {Qt::Key_Left, Qt::NoModifier, VK_LEFT},
      {Qt::Key_Right, Qt::NoModifier, VK_RIGHT},
      {Qt::Key_C, Qt::NoModifier, 'C'},
      {Qt::Key_C, Qt::ControlModifier, 'C'},
      {Qt::Key_Tab, Qt::NoModifier, VK_TAB},
      {Qt::Key_5, Qt::KeypadModifier, VK_NUMPAD0 + 5},
  };
  for (const Row& row : rows) {
    view->log.clear();
    key(row.key, row.mods);
    ASSERT_EQ(view->log.size(), 1u) << "Qt key " << std::hex << row.key;
    EXPECT_EQ(view->log[0].vk, row.vk) << "Qt key " << std::hex << row.key;
    EXPECT_EQ(view->log[0].ctrlDown, row.mods.testFlag(Qt::ControlModifier)) << "Qt key " << std::hex << row.key;
  }
}

TEST_F(WindowTest, RightButtonReleaseRaisesContextMenuOnlyThroughDefault) {
  const QPoint at(50, 60);
  // With Default not called, the release gives WM_RBUTTONUP alone.
  mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  ASSERT_EQ(view->log.size(), 1u);
  EXPECT_EQ(view->log[0].message, WM_RBUTTONUP);

  view->log.clear();
  view->defaultOnRButtonUp = true;
  mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  // The context menu comes second because OnRButtonUp records the release before calling Default,
  // which raises WM_CONTEXTMENU from inside the handler.
  ASSERT_EQ(view->log.size(), 2u);
  EXPECT_EQ(view->log[1].message, WM_CONTEXTMENU);
  EXPECT_EQ(view->log[1].point, CPoint(global(at).x(), global(at).y()));

  // The menu key raises it at (-1, -1) when its release gets the default
  // processing; Qt's own context-menu event raises nothing.
  view->log.clear();
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
  // ProbeView maps no key-up handler, so this release gets the default processing directly.
  QApplication::sendEvent(widget, &up);
  QContextMenuEvent qtMenu(QContextMenuEvent::Mouse, at, global(at));
  QApplication::sendEvent(widget, &qtMenu);
  // The single entry shows the QContextMenuEvent sent above added nothing.
  ASSERT_EQ(view->log.size(), 1u);
  EXPECT_EQ(view->log[0].message, WM_CONTEXTMENU);
  EXPECT_EQ(view->log[0].point, CPoint(-1, -1));

  // So does Shift+F10, a system key the view's key-down handler never sees.
  view->log.clear();
  key(Qt::Key_F10, Qt::ShiftModifier);
  // Only WM_CONTEXTMENU is logged; a WM_KEYDOWN reaching OnKeyDown would have added a second
  // entry.
  ASSERT_EQ(view->log.size(), 1u);
  EXPECT_EQ(view->log[0].message, WM_CONTEXTMENU);
  EXPECT_EQ(view->log[0].point, CPoint(-1, -1));
}

// Qt reports auto-repeat as release and press pairs flagged as repeats. Only the two presses are
// logged: the first without KF_REPEAT, the repeated one with it.
TEST_F(WindowTest, AutoRepeatArrivesAsRepeatedKeyDowns) {
  QKeyEvent first(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
  for (QKeyEvent* e : {&first, &repeatUp, &repeatDown}) QApplication::sendEvent(widget, e);
  ASSERT_EQ(view->log.size(), 2u);
  EXPECT_EQ(view->log[0].vk, VK_LEFT);
  EXPECT_EQ(view->log[0].flags & KF_REPEAT, 0u);
  EXPECT_EQ(view->log[1].vk, VK_LEFT);
  EXPECT_EQ(view->log[1].flags & KF_REPEAT, KF_REPEAT);
}

TEST_F(WindowTest, CaptureAndCoordinateConversion) {
  // SetCapture returns the window that held capture before, none here. The Qt mouse grabber
  // follows the capture both ways.
  EXPECT_EQ(view->SetCapture(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), view);
  EXPECT_EQ(QWidget::mouseGrabber(), widget);
  ReleaseCapture();
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  POINT p{7, 9};
  view->ClientToScreen(&p);
  EXPECT_EQ(p.x, global({7, 9}).x());
  EXPECT_EQ(p.y, global({7, 9}).y());
  // Converting back yields the original (7, 9).
  view->ScreenToClient(&p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);

  RECT rc;
  view->GetClientRect(&rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  // The client rectangle starts at the origin and has exactly the widget's size.
  EXPECT_EQ(rc.right, widget->width());
  EXPECT_EQ(rc.bottom, widget->height());
}

// A frame whose creation always fails after the base creation has run. destroyed counts destructor
// runs so the test can see the failed frame deleted.
class FailingFrame : public CFrameWnd {
  DECLARE_DYNCREATE(FailingFrame)

 public:
  static int destroyed;
  ~FailingFrame() override { ++destroyed; }

 protected:
  int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
    return -1;  // a later creation step failed
  }
  DECLARE_MESSAGE_MAP()
};
// Shared by every test in the process, so the test compares against a value read before the call.
int FailingFrame::destroyed = 0;
IMPLEMENT_DYNCREATE(FailingFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(FailingFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(FrameCreation, AFailingCreationStepIsReportedAndLeavesNoWindow) {
  // The test reads the texts of the message boxes shown through this seam.
  ScopedScriptedSeam seam;
  CWinApp app;
  app.AddDocTemplate(new CSingleDocTemplate(0, RUNTIME_CLASS(ProbeDoc), RUNTIME_CLASS(FailingFrame),
                                            RUNTIME_CLASS(ProbeView)));
  const int destroyed = FailingFrame::destroyed;
  EXPECT_EQ(app.OpenDocumentFile(nullptr), nullptr);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The failed frame is destroyed exactly once, no document stays with the template, and one box
  // gives the failure text.
  EXPECT_EQ(FailingFrame::destroyed, destroyed + 1);
  EXPECT_TRUE(app.GetDocTemplates().front()->GetDocuments().empty());
  EXPECT_EQ(seam.seam.MessageTexts(), std::vector<CString>({L"Failed to create empty document."}));
}

// SetTimer returns the id asked for, and WM_TIMER comes only from the event loop. KillTimer
// succeeds once and then returns false for the id that is gone. Timer 8 keeps firing after 7 is
// killed.
TEST_F(WindowTest, TimersDeliverWmTimerFromTheEventLoopUntilKilled) {
  // Relies on OnTimer storing the id in flags.
  const auto timerMessages = [this](UINT id) {
    return std::count_if(view->log.begin(), view->log.end(),
                         [id](const Received& r) { return r.message == WM_TIMER && r.flags == id; });
  };
  // Spins the event loop for at least ms milliseconds; each processEvents call runs for at most 10
  // ms, so the clock is checked often.
  const auto runFor = [](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  EXPECT_EQ(view->SetTimer(7, 20), 7u);
  EXPECT_EQ(view->SetTimer(8, 20), 8u);
  EXPECT_EQ(timerMessages(7), 0);  // never at once
  runFor(300);
  // A 20 ms timer has room for many more messages in 300 ms; two is the least the check requires.
  EXPECT_GE(timerMessages(7), 2);
  EXPECT_GE(timerMessages(8), 2);
  EXPECT_TRUE(view->KillTimer(7));
  EXPECT_FALSE(view->KillTimer(7));
  const auto seven = timerMessages(7);
  runFor(150);
  EXPECT_EQ(timerMessages(7), seven);
  EXPECT_GT(timerMessages(8), 2);
  EXPECT_TRUE(view->KillTimer(8));
}

TEST_F(WindowTest, RepaintRequestsAreCountedAndPaintedLaterThroughOnDraw) {
  // Flushes any paint still pending from SetUp, so the draws count taken next is a stable
  // baseline.
  QApplication::processEvents();
  const int draws = view->draws;
  const int requests = view->InvalidateCount();
  view->InvalidateRect(nullptr, TRUE);
  view->Invalidate();
  EXPECT_EQ(view->InvalidateCount(), requests + 2);
  EXPECT_EQ(view->draws, draws);  // never at once
  // Both requests are served by a single OnDraw.
  QApplication::processEvents();
  EXPECT_EQ(view->draws, draws + 1);  // both requests, one paint

  // The view's picture is what reaches the window.
  QImage shown = widget->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  // Both corners must show OnDraw's colour, so the copied picture reaches the widget's edges.
  EXPECT_EQ(shown.pixelColor(3, 3), QColor(10, 200, 30));
  EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(10, 200, 30));
}

// A window whose procedure fails with the exception it is told to throw.
class ThrowingWnd : public CWnd {
 public:
  enum class Throw { BadAlloc, Memory, Resource };
  Throw kind = Throw::BadAlloc;
  LRESULT WindowProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) override {
    switch (kind) {
      case Throw::BadAlloc: throw std::bad_alloc();
      case Throw::Memory: AfxThrowMemoryException();
      case Throw::Resource: AfxThrowResourceException();
    }
    return 0;
  }
};

// A failure in WM_COMMAND, WM_LBUTTONDOWN or WM_KEYDOWN returns 0 and shows one box;
// std::bad_alloc gives the same text as the memory exception. A failure in WM_PAINT shows nothing,
// and one in WM_CREATE returns -1 without a box.
TEST(MessageDelivery, AHandlersFailureFailsCreationLeavesPaintsAndIsReportedOtherwise) {
  using Throw = ThrowingWnd::Throw;
  const CString memory(L"Out of memory.");
  const CString resource(L"A required resource was unavailable.");
  struct Case {
    Throw kind;
    UINT message;
    LRESULT result;
    std::vector<CString> shown;
  };
  const Case cases[] = {
      {Throw::BadAlloc, WM_COMMAND, 0, {memory}},
      {Throw::Memory, WM_LBUTTONDOWN, 0, {memory}},
      {Throw::Resource, WM_KEYDOWN, 0, {resource}},
      {Throw::BadAlloc, WM_PAINT, 0, {}},
      {Throw::Resource, WM_PAINT, 0, {}},
      {Throw::Memory, WM_CREATE, -1, {}},
      {Throw::Resource, WM_CREATE, -1, {}},
  };
  for (const Case& c : cases) {
    // A fresh seam for each case, so MessageTexts holds only this case's boxes.
    ScopedScriptedSeam seam;
    ThrowingWnd wnd;
    wnd.kind = c.kind;
    // The kind as its enumerator index, then the message number.
    const std::string label = std::to_string(static_cast<int>(c.kind)) + " in " + std::to_string(c.message);
    EXPECT_EQ(AfxDeliverMessage(&wnd, c.message, 7, 9), c.result) << label;
    EXPECT_EQ(seam.seam.MessageTexts(), c.shown) << label;
    // The message being handled is the one before it again.
    UINT message = 1;
    WPARAM wParam = 1;
    LPARAM lParam = 1;
    AfxGetCurrentMessage(message, wParam, lParam);
    EXPECT_EQ(message, static_cast<UINT>(WM_NULL)) << label;
  }
}

// A message box, as the real seam shows it, has a title and a close box:
// nothing to minimise or maximise, whatever kind of box it is.
TEST(QtMessageBox, HasATitleAndACloseButtonOnly) {
  // The previous seam is kept to be restored at the end; the Qt seam replaces it for the boxes
  // shown below.
  DialogSeam* previous = AfxSetSeam(nullptr);
  AfxInstallQtSeam();
  for (UINT type : {MB_OK, MB_OKCANCEL | MB_ICONQUESTION, MB_YESNO | MB_SYSTEMMODAL}) {
    bool seen = false;
    Qt::WindowFlags flags;
    QTimer closer;
    closer.setSingleShot(true);
    // A zero-interval single-shot timer fires from inside the box's modal loop. It records the
    // box's window flags and rejects it, so AfxMessageBox returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen = true;
        flags = box->windowFlags();
        box->reject();
      }
    });
    closer.start(0);
    AfxMessageBox(L"A message.", type);
    // Stops the timer in case no box consumed it.
    closer.stop();
    ASSERT_TRUE(seen) << type;
    // The window type bits must be exactly Qt::Dialog.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << type;
    // Without the customise hint the window manager adds its own buttons.
    for (Qt::WindowType hint : {Qt::CustomizeWindowHint, Qt::WindowTitleHint, Qt::WindowCloseButtonHint})
      EXPECT_TRUE(flags.testFlag(hint)) << type << ": hint " << std::hex << hint << " missing";
    for (Qt::WindowType hint :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
      EXPECT_FALSE(flags.testFlag(hint)) << type << ": hint " << std::hex << hint << " set";
  }
  // Puts back the seam that was installed before this test.
  AfxSetSeam(previous);
}

}  // namespace
