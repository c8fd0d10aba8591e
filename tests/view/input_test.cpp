// The view's input, driven through its widget with real Qt events inside a
// real main frame: drags, the wheel, keys, resizing and the context menu,
// checked against the view's members and its count of repaint requests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/tessival_doc.h"
#include "platform/core/message_box.h"
#include "platform/core/seam.h"
#include "platform/wnd/dialog.h"
#include "platform/wnd/winapp.h"
#include "res/resource.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

namespace {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

// Kinds of WAV file that Load writes: no file at all, one channel, two channels, or two channels
// with zero samples.
enum class Audio { None, Mono, Stereo, EmptyStereo };

// Each test gets a fresh app, document, main frame and view. The tests drive the view only through
// Qt events sent to its widget, then read its members directly, with its count of invalidations
// standing for repaints.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The single-document template ties the document, frame and view classes together, so opening
    // a document below builds all three.
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTessivalDoc),
                                              RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CTessivalView)));
    // Passing nullptr opens a new empty document, which creates the main frame and makes the view
    // its active view; every test needs these, so a failure stops the test here.
    ASSERT_NE(app.OpenDocumentFile(nullptr), nullptr);
    frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    view = dynamic_cast<CTessivalView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // The frame is sized and the queue is pumped before any test sends input, so the layout has
    // settled first.
    frame->GetWidget()->resize(640, 480);
    QApplication::processEvents();
    // All the helpers below send their events to this widget.
    widget = view->GetWidget();
  }

  // Loads a file of the given kind, then forgets the load's message box.
  void Load(Audio audio) {
    // None writes nothing, so the view keeps whatever file an earlier Load in the same test gave
    // it; tables that use None therefore put that row first.
    if (audio == Audio::None) return;
    // Sizes the sample buffer at 1600 values, or none for EmptyStereo, which still writes a
    // two-channel file.
    std::vector<std::int16_t> samples(audio == Audio::EmptyStereo ? 0 : 1600);
    // Each value is i·37 mod 2000, minus 1000, so it lies in −1000..999; for example, i = 100
    // gives 3700 mod 2000 = 1700, and 1700 − 1000 = 700.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 37 % 2000 - 1000);
    const std::uint16_t channels = audio == Audio::Mono ? 1 : 2;
    // Write returns the file's path in the temp dir, Wide converts it for the view's loader, and a
    // failed load stops the test.
    ASSERT_TRUE(view->LoadWavFile(Wide(dir.Write("in.wav", MakeWav(channels, 8000, samples)))));
    // Clearing the record here means later checks of shown dialogs and menus see only the test's
    // own actions.
    seam.seam.Clear();
  }
  // The client width the last paint recorded.
  void SetPaintedWidth(int width) { view->m_clientRect = CRect(0, 0, width, 300); }

  // Converts widget-local points to screen coordinates, so every synthetic event carries a
  // matching global position, which the context-menu tests compare against.
  QPoint Global(QPoint local) const { return widget->mapToGlobal(local); }
  // button is the one that changed and buttons is the set held after the event. So a move passes
  // NoButton with LeftButton held, and a release passes LeftButton with nothing held.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    QMouseEvent e(type, at, Global(at), button, buttons, mods);
    // sendEvent delivers at once, without the event queue, so the view's state can be checked as
    // soon as the helper returns.
    QApplication::sendEvent(widget, &e);
  }
  // A left press; with Ctrl held it starts a band selection instead of a pan, as the tests below
  // expect.
  void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
  }
  // A move with the left button still held, as a drag reports it.
  void Drag(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, mods);
  }
  void Release(QPoint at) const { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
  void RightClick(QPoint at) const {
    Mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
  }
  // With the default zero pixels, the event carries only an angle delta, the classic wheel case;
  // the smooth-scroll test passes pixels with a zero angle instead.
  void Wheel(QPoint at, QPoint angle, QPoint pixels = QPoint(), Qt::KeyboardModifiers mods = Qt::NoModifier) const {
    QWheelEvent e(at, Global(at), pixels, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &e);
  }
  // Sends only a key press and no release; autoRepeat marks the repeats of a held key.
  void Key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) const {
    QKeyEvent e(QEvent::KeyPress, qtKey, mods, QString(), autoRepeat);
    QApplication::sendEvent(widget, &e);
  }
  // Tests read this before and after an action and compare the difference, never the absolute
  // value.
  int Repaints() const { return view->InvalidateCount(); }
  // The popup menus tracked so far.
  std::vector<ScriptedSeam::Shown> Menus() const {
    std::vector<ScriptedSeam::Shown> out;
    // Other records, such as message boxes and file dialogs, are skipped.
    for (const auto& s : seam.seam.shown)
      if (s.kind == ScriptedSeam::Kind::PopupMenu) out.push_back(s);
    return out;
  }

  // Members are destroyed in reverse order, so the app goes first, and the scripted seam and the
  // temp dir with its files outlive it.
  TempDir dir;
  // Records each dialog, message box and popup menu the code shows, and answers them from codes
  // and paths queued with AnswerCode and AnswerPath.
  ScopedScriptedSeam seam;
  CWinApp app;
  CFrameWnd* frame = nullptr;
  CTessivalView* view = nullptr;
  QWidget* widget = nullptr;
};

// Starts idle at zoom 1.0 and offset 0. The x offset tracks pointer travel since the press: moving
// from 100 to 130 gives 30, a move to −40 adds −170 for −140, and moving back to 130 restores 30.
TEST_F(InputTest, DragPansByThePointersTravelWithARepaintPerMove) {
  const int before = Repaints();
  Press({100, 50});
  // A plain press is a pan; it takes both the view's capture and Qt's mouse grab, and the press
  // alone does not repaint.
  EXPECT_TRUE(view->m_bDragging);
  EXPECT_FALSE(view->m_bSelecting);
  EXPECT_EQ(CWnd::GetCapture(), view);
  EXPECT_EQ(QWidget::mouseGrabber(), widget);
  EXPECT_EQ(Repaints(), before);

  for (int x : {110, 120, 130}) Drag({x, 50});
  EXPECT_EQ(view->m_offsetX, 30);
  EXPECT_EQ(Repaints(), before + 3);
  // A move without horizontal travel still repaints; one outside the
  // window still reaches the view, which holds the capture.
  Drag({130, 90});
  EXPECT_EQ(view->m_offsetX, 30);
  EXPECT_EQ(Repaints(), before + 4);
  Drag({-40, 90});
  EXPECT_EQ(view->m_offsetX, -140);
  // During a pan the last position follows the pointer, negative coordinates included, since each
  // move's travel is measured from it.
  EXPECT_EQ(view->m_lastMousePos, CPoint(-40, 90));
  Drag({130, 90});
  EXPECT_EQ(view->m_offsetX, 30);

  Release({130, 90});
  EXPECT_FALSE(view->m_bDragging);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  // The two outside moves brought the count to before + 6; the release of a pan adds no repaint of
  // its own.
  EXPECT_EQ(Repaints(), before + 6);
  // Moves after the release change nothing, with or without a button.
  Mouse(QEvent::MouseMove, {200, 90}, Qt::NoButton, Qt::NoButton);
  Drag({200, 90});
  EXPECT_EQ(view->m_offsetX, 30);
  EXPECT_EQ(Repaints(), before + 6);
  // The zoom and the selection never moved.
  EXPECT_EQ(view->m_zoomFactor, 1.0);
  EXPECT_EQ(view->m_selStart, CPoint(0, 0));
  EXPECT_EQ(view->m_selEnd, CPoint(0, 0));
}

// The band keeps its anchor in m_selStart while m_selEnd follows the pointer; the pan offset and
// the last mouse position stay at their press values throughout.
TEST_F(InputTest, CtrlDragSweepsTheBandAndTheReleaseLeavesItUntilTheNextRepaint) {
  const int before = Repaints();
  Press({100, 20}, Qt::ControlModifier);
  EXPECT_TRUE(view->m_bDragging);
  EXPECT_TRUE(view->m_bSelecting);
  // The band starts empty, at the press point.
  EXPECT_EQ(view->m_selStart, CPoint(100, 20));
  EXPECT_EQ(view->m_selEnd, CPoint(100, 20));
  EXPECT_EQ(Repaints(), before);

  // Ctrl may be let go during the drag: it still selects. A move without
  // horizontal travel repaints too.
  Drag({70, 30}, Qt::ControlModifier);
  Drag({40, 30});
  Drag({40, 45});
  EXPECT_EQ(view->m_selStart, CPoint(100, 20));
  EXPECT_EQ(view->m_selEnd, CPoint(40, 45));
  EXPECT_EQ(Repaints(), before + 3);
  EXPECT_EQ(view->m_offsetX, 0);
  EXPECT_EQ(view->m_lastMousePos, CPoint(100, 20));

  Release({40, 45});
  EXPECT_FALSE(view->m_bDragging);
  EXPECT_FALSE(view->m_bSelecting);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  // No repaint: the band on screen stays until something else repaints.
  EXPECT_EQ(Repaints(), before + 3);
  EXPECT_EQ(view->m_selStart, CPoint(100, 20));
  EXPECT_EQ(view->m_selEnd, CPoint(40, 45));
}

// The mode is fixed at the press: Ctrl held only during moves does not turn a pan into a band, and
// the offset follows the travel, so 100 to 75 gives −25.
TEST_F(InputTest, CtrlPressedAfterTheButtonStillPans) {
  Press({100, 50});
  Drag({90, 50}, Qt::ControlModifier);
  Drag({75, 50}, Qt::ControlModifier);
  EXPECT_FALSE(view->m_bSelecting);
  EXPECT_EQ(view->m_offsetX, -25);
  EXPECT_EQ(view->m_selEnd, CPoint(0, 0));
  Release({75, 50});
}

// The view's drag flags change only on its own press and release, so a release delivered elsewhere
// leaves them set.
TEST_F(InputTest, ALostReleaseLeavesTheDragOnUntilTheNextReleaseInTheView) {
  Press({100, 20}, Qt::ControlModifier);
  Drag({120, 20});
  // The release went elsewhere. Moves without the button change nothing.
  const int before = Repaints();
  // While the flags remain set, moves with no button held are ignored.
  Mouse(QEvent::MouseMove, {300, 20}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(view->m_selEnd, CPoint(120, 20));
  EXPECT_EQ(Repaints(), before);
  EXPECT_TRUE(view->m_bDragging);
  EXPECT_TRUE(view->m_bSelecting);

  // A press without Ctrl carries on with the old selection from its start.
  Press({150, 20});
  Drag({160, 20});
  EXPECT_TRUE(view->m_bSelecting);
  EXPECT_EQ(view->m_selStart, CPoint(100, 20));
  EXPECT_EQ(view->m_selEnd, CPoint(160, 20));
  EXPECT_EQ(view->m_offsetX, 0);
  EXPECT_EQ(Repaints(), before + 1);

  Release({160, 20});
  EXPECT_FALSE(view->m_bDragging);
  EXPECT_FALSE(view->m_bSelecting);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  // A release in the idle state does nothing.
  Release({160, 20});
  EXPECT_FALSE(view->m_bDragging);
  EXPECT_EQ(Repaints(), before + 1);
}

// Each row starts from ResetView at zoom 1.0 and offset 0. The offsets fit x − (x − offset)·r,
// with r = 1.5 in or 1/1.5 out: at x = 200, zooming in gives 200 − 300 = −100, and zooming out
// gives 200 − 133.3 = 66.7, kept as 66. At x = −50, zooming in gives −50 + 75 = 25.
TEST_F(InputTest, EachWheelMessageIsOneZoomStepAboutThePointer) {
  struct Row {
    const char* name;
    QPoint at;  // client pixels
    QPoint angle;
    double zoom;
    int offset;
    int repaints;
  };
  // A delta of 240 still makes only one step, a zero delta counts as zooming out, and a purely
  // horizontal delta without Alt is ignored, with no repaint.
  const Row rows[] = {
      {"forward", {200, 30}, {0, 120}, 1.5, -100, 1},
      {"two notches at once", {200, 30}, {0, 240}, 1.5, -100, 1},
      {"zero delta zooms out", {200, 30}, {0, 0}, 0.6666666666666666, 66, 1},
      {"backward", {200, 30}, {0, -120}, 0.6666666666666666, 66, 1},
      {"pointer left of the view", {-50, 30}, {0, 120}, 1.5, 25, 1},
      {"horizontal wheel", {200, 30}, {120, 0}, 1.0, 0, 0},
  };
  for (const Row& row : rows) {
    view->ResetView();
    const int before = Repaints();
    Wheel(row.at, row.angle);
    EXPECT_EQ(view->m_zoomFactor, row.zoom) << row.name;
    EXPECT_EQ(view->m_offsetX, row.offset) << row.name;
    EXPECT_EQ(Repaints(), before + row.repaints) << row.name;
  }
}

// The expected steps show a running sum that steps once it reaches a notch of 120: 8 × 15 and 4 ×
// 30 both reach it on their last event. In "the rest of a notch is kept", 180 steps and keeps 60,
// which the next 60 brings back to 120. In "a part notch, then back", −90 restarts the sum, and
// −30 takes it to −120. Two pixel deltas of 30 already make a step.
TEST_F(InputTest, SmoothScrollingZoomsOneStepPerNotch) {
  struct Row {
    const char* name;
    std::vector<QPoint> deltas;  // one wheel event each
    bool pixels;                 // the deltas are pixel deltas, with no angle delta
    Qt::KeyboardModifiers mods;
    // After each event: '+' one step in, '-' one step out, '.' no change.
    // Every row ends on a whole notch, so the next starts from nothing.
    std::string steps;
  };
  const QPoint up15(0, 15), up30(0, 30), up90(0, 90), down90(0, -90), up60(0, 60), down60(0, -60);
  const Row rows[] = {
      {"8 x 15, a touchpad's notch", std::vector<QPoint>(8, up15), false, Qt::NoModifier, ".......+"},
      {"4 x 30", std::vector<QPoint>(4, up30), false, Qt::NoModifier, "...+"},
      {"a classic notch", {{0, 120}}, false, Qt::NoModifier, "+"},
      {"a fast double notch is one step", {{0, 240}}, false, Qt::NoModifier, "+"},
      {"a notch back", {{0, -120}}, false, Qt::NoModifier, "-"},
      {"classic notches both ways", {{0, 120}, {0, -120}, {0, 120}, {0, -120}}, false, Qt::NoModifier, "+-+-"},
      {"turning back starts a new sum", {up60, down60, up60, down60, down60}, false, Qt::NoModifier, "....-"},
      {"the rest of a notch is kept", {up90, up90, up60}, false, Qt::NoModifier, ".++"},
      {"a part notch, then back", {up90, down90, {0, -30}}, false, Qt::NoModifier, "..-"},
      {"pixels only", {up30, up30, {0, -60}}, true, Qt::NoModifier, ".+-"},
      {"Alt turns the wheel horizontal in Qt", {{120, 0}, {-120, 0}}, false, Qt::AltModifier, "+-"},
      {"Alt, smooth", std::vector<QPoint>(4, QPoint(-30, 0)), false, Qt::AltModifier, "...-"},
      {"a horizontal wheel without Alt", {{120, 0}}, false, Qt::NoModifier, "."},
  };
  for (const Row& row : rows) {
    view->ResetView();
    std::string steps;
    for (const QPoint& d : row.deltas) {
      const double zoom = view->m_zoomFactor;
      const int repaints = Repaints();
      if (row.pixels) Wheel({200, 30}, QPoint(), d, row.mods);
      else Wheel({200, 30}, d, QPoint(), row.mods);
      // Each event is classed by comparing the zoom before and after it; a step must bring exactly
      // one repaint, and a non-step none.
      steps += view->m_zoomFactor > zoom ? '+' : view->m_zoomFactor < zoom ? '-' : '.';
      EXPECT_EQ(Repaints(), repaints + (steps.back() == '.' ? 0 : 1)) << row.name;
    }
    EXPECT_EQ(steps, row.steps) << row.name;
  }
}

// What a real modal loop or popup menu found when it started: who held the
// pointer. The loop is then ended as Escape would end it.
struct LoopSeen {
  bool ran = false;
  QWidget* grabber = nullptr;
  CWnd* capture = nullptr;
};
// start() is expected to enter a Qt modal loop or popup. The zero-interval timer keeps polling
// until one is active, so it sees who held the pointer when the loop began. The timer dies with
// this frame, so a start() that opens no loop leaves ran false.
LoopSeen RunModal(const std::function<void()>& start) {
  LoopSeen seen;
  QTimer look;  // runs inside the loop, as soon as it waits for input
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&seen, &look] {
    // A popup menu is the active popup widget, not a modal one, so it is looked for first.
    QWidget* loop = QApplication::activePopupWidget();
    if (!loop) loop = QApplication::activeModalWidget();
    if (!loop) return;
    // Stopped before closing, so the timer cannot fire again once this loop has been seen.
    look.stop();
    seen.ran = true;
    seen.grabber = QWidget::mouseGrabber();
    seen.capture = CWnd::GetCapture();
    // A dialog is rejected, so its exec returns as it would for Escape; any other loop widget,
    // such as a menu, is closed.
    if (auto* dialog = qobject_cast<QDialog*>(loop)) dialog->reject();
    else loop->close();
  });
  look.start();
  start();
  return seen;
}

// Each row starts a pan or a band and opens a modal window or menu while the button is still down.
// It checks that neither Qt's grab nor the view's capture is held while the loop runs, then
// releases at the end of the row.
TEST_F(InputTest, DialogsAndMenusOpenedDuringADragGetThePointer) {
  AfxInstallQtSeam();  // the real dialogs; the scripted seam comes back with the fixture
  struct Row {
    const char* name;
    Qt::KeyboardModifiers pressMods;
    std::function<void()> open;
  };
  const Row rows[] = {
      {"Ctrl+O during a pan: open dialog", Qt::NoModifier, [this] { Key(Qt::Key_O, Qt::ControlModifier); }},
      {"Ctrl+S during a band: save dialog", Qt::ControlModifier, [this] { Key(Qt::Key_S, Qt::ControlModifier); }},
      {"Ctrl+P during a pan: print dialog", Qt::NoModifier, [this] { Key(Qt::Key_P, Qt::ControlModifier); }},
      {"print preview", Qt::NoModifier, [this] { frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0); }},
      {"About box", Qt::NoModifier, [] { CDialogEx(IDD_ABOUTBOX).DoModal(); }},
      {"message box", Qt::ControlModifier, [] { AfxMessageBox(L"Stop"); }},
      {"context menu from a right click", Qt::NoModifier, [this] {
         // The right press reports both buttons held, since the left one from the row's press was
         // never released.
         Mouse(QEvent::MouseButtonPress, {60, 30}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
         Mouse(QEvent::MouseButtonRelease, {60, 30}, Qt::RightButton, Qt::LeftButton);
       }},
  };
  for (const Row& row : rows) {
    Press({100, 30}, row.pressMods);
    ASSERT_EQ(QWidget::mouseGrabber(), widget) << row.name;
    const LoopSeen seen = RunModal(row.open);
    ASSERT_TRUE(seen.ran) << row.name;
    EXPECT_EQ(seen.grabber, nullptr) << row.name;
    EXPECT_EQ(seen.capture, nullptr) << row.name;
    // The drag itself is the view's: it never heard of a release.
    EXPECT_TRUE(view->m_bDragging) << row.name;
    EXPECT_EQ(view->m_bSelecting, row.pressMods == Qt::ControlModifier) << row.name;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << row.name;
    Release({100, 30});
    // An assertion here stops a drag left on from spilling into the next row.
    ASSERT_FALSE(view->m_bDragging) << row.name;
  }
}

// With W = 400, the anchor is x = 200, so the zoom keys give the same numbers as a wheel at x =
// 200: −100 in, 66 out. Left and Right pan by 20 without zooming, Up and A are ignored without a
// repaint, and = counts as the main-keyboard plus.
TEST_F(InputTest, KeysResetPanAndZoomAboutTheMiddleOfTheLastPaint) {
  struct Row {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    double zoom;
    int offset;
    int repaints;
  };
  const Row rows[] = {
      {"keypad plus", Qt::Key_Plus, Qt::KeypadModifier, 1.5, -100, 1},
      {"main plus (=)", Qt::Key_Equal, Qt::NoModifier, 1.5, -100, 1},
      {"main plus with Shift", Qt::Key_Plus, Qt::ShiftModifier, 1.5, -100, 1},
      {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier, 0.6666666666666666, 66, 1},
      {"main minus", Qt::Key_Minus, Qt::NoModifier, 0.6666666666666666, 66, 1},
      {"Left", Qt::Key_Left, Qt::NoModifier, 1.0, 20, 1},
      {"Right", Qt::Key_Right, Qt::NoModifier, 1.0, -20, 1},
      {"Home", Qt::Key_Home, Qt::NoModifier, 1.0, 0, 1},
      {"Up", Qt::Key_Up, Qt::NoModifier, 1.0, 0, 0},
      {"A", Qt::Key_A, Qt::NoModifier, 1.0, 0, 0},
  };
  // W = 400, as the last paint found it; the widget's size does not count.
  SetPaintedWidth(400);
  for (const Row& row : rows) {
    view->ResetView();
    const int before = Repaints();
    Key(row.key, row.mods);
    EXPECT_EQ(view->m_zoomFactor, row.zoom) << row.name;
    EXPECT_EQ(view->m_offsetX, row.offset) << row.name;
    EXPECT_EQ(Repaints(), before + row.repaints) << row.name;
  }

  // Before any paint W is 0 and the anchor is the left edge.
  SetPaintedWidth(0);
  view->ResetView();
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(view->m_zoomFactor, 1.5);
  // With the anchor at 0, the offset is 0 − (0 − 0)·1.5 = 0, so only the zoom changes.
  EXPECT_EQ(view->m_offsetX, 0);
}

// Each row repeats one zoom-in path from zoom 1.0 with the mono file loaded. Unchecked, 1.5^55
// would be about 4.8e9, so 55 steps surely reach the limit.
TEST_F(InputTest, EveryWayOfZoomingInStopsWhereTheMappingWouldLeaveTheIntRange) {
  struct Row {
    const char* name;
    std::function<void()> zoomIn;
  };
  const Row rows[] = {
      {"wheel", [this] { Wheel({200, 30}, {0, 120}); }},
      {"keypad plus", [this] { Key(Qt::Key_Plus, Qt::KeypadModifier); }},
      {"context menu", [this] {
         // Queues the command that the next popup menu returns, so each right click acts as
         // choosing Zoom In.
         seam.seam.AnswerCode(ID_ZOOM_IN);
         RightClick({50, 60});
       }},
  };
  Load(Audio::Mono);
  SetPaintedWidth(400);
  for (const Row& row : rows) {
    view->ResetView();
    for (int i = 0; i < 55; ++i) row.zoomIn();
    // Deep (a sample 10^6 pixels wide), but every sample still maps into
    // the 32-bit range; a further step leaves the view as it is.
    const double deepest = view->m_zoomFactor;
    const int offset = view->m_offsetX;
    EXPECT_GT(deepest, 1e6) << row.name;
    EXPECT_NE(offset, INT_MIN) << row.name;
    // 1599 is the index of the last of Load's 1600 samples.
    EXPECT_NE(view->SampleToX(1599), INT_MIN) << row.name;
    // A step past the limit is refused whole: neither the zoom nor the offset moves.
    row.zoomIn();
    EXPECT_EQ(view->m_zoomFactor, deepest) << row.name;
    EXPECT_EQ(view->m_offsetX, offset) << row.name;
  }
}

// Each arrow press moves the offset by 20 with one repaint, Left positive and Right negative.
TEST_F(InputTest, LeftThenRightComesBackAndRepeatedKeyDownsEachStep) {
  const int before = Repaints();
  Key(Qt::Key_Left);
  EXPECT_EQ(view->m_offsetX, 20);
  Key(Qt::Key_Right);
  EXPECT_EQ(view->m_offsetX, 0);
  EXPECT_EQ(Repaints(), before + 2);

  // A held key: one step per key-down, however Qt reports the repeat.
  Key(Qt::Key_Right);
  // Presses marked as repeats still step 20 each, so three Rights from 0 reach −60.
  Key(Qt::Key_Right, Qt::NoModifier, true);
  Key(Qt::Key_Right, Qt::NoModifier, true);
  EXPECT_EQ(view->m_offsetX, -60);
  EXPECT_EQ(Repaints(), before + 5);
}

// The rows run in order on one fixture, so "no file" comes before any Load, and each later row
// replaces the file. Each row tries both starting values of the flag, so a toggle and a no-op
// cannot be confused.
TEST_F(InputTest, CWithCtrlTogglesTheChannelFlagOnlyOnAStereoFile) {
  struct Row {
    const char* name;
    Audio audio;
    Qt::KeyboardModifiers mods;
    bool toggles;
  };
  const Row rows[] = {
      {"Ctrl+Shift+C, no file", Audio::None, Qt::ControlModifier | Qt::ShiftModifier, false},
      {"C on mono", Audio::Mono, Qt::NoModifier, false},
      {"Ctrl+C on mono", Audio::Mono, Qt::ControlModifier, false},
      {"Ctrl+Shift+C on mono", Audio::Mono, Qt::ControlModifier | Qt::ShiftModifier, false},
      {"C on stereo", Audio::Stereo, Qt::NoModifier, false},
      // The frame's copy accelerator takes Ctrl+C before the view.
      {"Ctrl+C on stereo", Audio::Stereo, Qt::ControlModifier, false},
      {"Ctrl+Shift+C on stereo", Audio::Stereo, Qt::ControlModifier | Qt::ShiftModifier, true},
  };
  for (const Row& row : rows) {
    Load(row.audio);
    for (BOOL start : {TRUE, FALSE}) {
      view->m_bChannelToggle = start;
      const int before = Repaints();
      Key(Qt::Key_C, row.mods);
      EXPECT_EQ(view->m_bChannelToggle, row.toggles ? !start : start) << row.name;
      EXPECT_EQ(Repaints(), before + (row.toggles ? 1 : 0)) << row.name;
      // The C key must not reach the zoom either.
      EXPECT_EQ(view->m_zoomFactor, 1.0) << row.name;
    }
  }
  // Each Load clears its own records, so anything recorded here would have come from a key press.
  EXPECT_TRUE(seam.seam.shown.empty());
}

// Builds a state for Home to partly undo: zoom from the wheel, a pan from Left, an open band drag,
// a flag cleared by Ctrl+Shift+C, and a y offset set directly.
TEST_F(InputTest, HomeResetsTheViewportButKeepsSelectionAndChannelFlag) {
  Load(Audio::Stereo);
  SetPaintedWidth(400);
  Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  // Loading stereo leaves the flag set, so one toggle clears it.
  ASSERT_FALSE(view->m_bChannelToggle);
  Wheel({120, 10}, {0, 120});
  Key(Qt::Key_Left);
  Press({100, 20}, Qt::ControlModifier);
  Drag({60, 20});
  view->m_offsetY = 7;

  const int before = Repaints();
  Key(Qt::Key_Home);
  EXPECT_EQ(view->m_zoomFactor, 1.0);
  EXPECT_EQ(view->m_offsetX, 0);
  EXPECT_EQ(view->m_offsetY, 0);
  EXPECT_EQ(Repaints(), before + 1);
  // Home neither ends the drag nor touches the band.
  EXPECT_TRUE(view->m_bDragging);
  EXPECT_TRUE(view->m_bSelecting);
  EXPECT_EQ(view->m_selStart, CPoint(100, 20));
  EXPECT_EQ(view->m_selEnd, CPoint(60, 20));
  EXPECT_FALSE(view->m_bChannelToggle);
  // Ends the band drag left open above, releasing the capture before teardown.
  Release({60, 20});
}

// Resizing requests one repaint but leaves m_clientRect alone; only the paint that follows records
// the new size, which then sets the zoom keys' anchor.
TEST_F(InputTest, ResizingRequestsARepaintAndTheNextPaintTakesTheNewSize) {
  SetPaintedWidth(400);
  const int before = Repaints();
  widget->resize(500, 250);
  EXPECT_EQ(Repaints(), before + 1);
  EXPECT_EQ(view->m_clientRect, CRect(0, 0, 400, 300));

  // The paint records the size; the keys then zoom about its middle.
  QApplication::processEvents();
  EXPECT_EQ(view->m_clientRect, CRect(0, 0, 500, 250));
  Key(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(view->m_zoomFactor, 1.5);
  // W = 500 puts the anchor at 250, so the offset is 250 − 250·1.5 = −125.
  EXPECT_EQ(view->m_offsetX, -125);
}

// The menu as the user would see it, one string per entry: "-" for a
// separator, a "~" before a greyed item's text.
std::vector<std::string> Entries(const ScriptedSeam::Shown& menu) {
  std::vector<std::string> out;
  for (const MenuItemRecord& item : menu.menu) {
    if (item.separator) {
      out.push_back("-");
      continue;
    }
    // Greying is read only for items that are not separators; each entry joins the marker, the id,
    // a space and the text converted to UTF-8.
    out.push_back((item.grayed ? "~" : "") + std::to_string(item.id) + " " + item.text.ToUtf8());
  }
  return out;
}

// "no file" comes first, since Load(None) would keep an earlier file. The zoom items are greyed
// whenever there are no samples, and the channel item appears only for two channels, greyed when
// they hold nothing.
TEST_F(InputTest, ContextMenuItemsAndGreyingFollowTheFile) {
  struct Row {
    const char* name;
    Audio audio;
    std::vector<std::string> entries;
  };
  const Row rows[] = {
      {"no file", Audio::None,
       {"57601 打开WAV文件(&O)", "-", "~1001 重置缩放(&R)", "~1002 放大(&I)", "~1003 缩小(&U)"}},
      {"mono", Audio::Mono,
       {"57601 打开WAV文件(&O)", "-", "1001 重置缩放(&R)", "1002 放大(&I)", "1003 缩小(&U)"}},
      {"stereo", Audio::Stereo,
       {"57601 打开WAV文件(&O)", "-", "1001 重置缩放(&R)", "1002 放大(&I)", "1003 缩小(&U)", "-",
        "1004 切换声道显示(&C)"}},
      {"stereo without samples", Audio::EmptyStereo,
       {"57601 打开WAV文件(&O)", "-", "~1001 重置缩放(&R)", "~1002 放大(&I)", "~1003 缩小(&U)", "-",
        "~1004 切换声道显示(&C)"}},
  };
  for (const Row& row : rows) {
    Load(row.audio);
    // Also drops the previous row's menu, so Menus() returns only this click's menu.
    seam.seam.Clear();
    const QPoint at(50, 60);
    RightClick(at);
    // One menu per click, at the click's screen point.
    const auto menus = Menus();
    ASSERT_EQ(menus.size(), 1u) << row.name;
    EXPECT_EQ(Entries(menus[0]), row.entries) << row.name;
    EXPECT_EQ(menus[0].point, CPoint(Global(at).x(), Global(at).y())) << row.name;
  }
}

TEST_F(InputTest, KeyboardOpensTheMenuAtTheScreensCorner) {
  Key(Qt::Key_F10, Qt::ShiftModifier);
  QKeyEvent menuKeyUp(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
  QApplication::sendEvent(widget, &menuKeyUp);
  const auto menus = Menus();
  ASSERT_EQ(menus.size(), 2u);
  for (const auto& menu : menus) {
    EXPECT_EQ(menu.point, CPoint(-1, -1));
    EXPECT_EQ(menu.menu.size(), 5u);
  }
}

TEST_F(InputTest, DismissedMenuChangesNothing) {
  Load(Audio::Stereo);
  SetPaintedWidth(400);
  Wheel({120, 10}, {0, 120});
  const double zoom = view->m_zoomFactor;
  const int offset = view->m_offsetX;
  const int before = Repaints();
  RightClick({50, 60});
  ASSERT_EQ(Menus().size(), 1u);
  EXPECT_EQ(view->m_zoomFactor, zoom);
  EXPECT_EQ(view->m_offsetX, offset);
  EXPECT_TRUE(view->m_bChannelToggle);
  EXPECT_FALSE(view->m_bDragging);
  EXPECT_EQ(Repaints(), before);
  EXPECT_EQ(seam.seam.shown.size(), 1u);
}

// Each row restarts at zoom 1.5 and offset −100 through ZoomInAt(200). Zooming in gives 150 −
// 250·1.5 = −225 at 2.25. Zooming out gives 150 − 250/1.5 ≈ −16.7, kept as −16, at 1.0. Each
// command costs exactly one repaint.
TEST_F(InputTest, ContextMenuCommandsAct) {
  struct Row {
    const char* name;
    UINT id;
    double zoom;
    int offset;
    BOOL toggle;
  };
  // From zoom 1.5, offset -100, with W = 300 from the last paint: the zoom
  // commands anchor at x = 150, not at the click.
  const Row rows[] = {
      {"reset", ID_ZOOM_RESET, 1.0, 0, TRUE},
      {"zoom in", ID_ZOOM_IN, 2.25, -225, TRUE},
      {"zoom out", ID_ZOOM_OUT, 1.0, -16, TRUE},
      {"toggle channels", ID_TOGGLE_CHANNEL, 1.5, -100, FALSE},
  };
  Load(Audio::Stereo);
  SetPaintedWidth(300);
  for (const Row& row : rows) {
    view->ResetView();
    view->ZoomInAt(200);
    view->m_bChannelToggle = TRUE;
    const int before = Repaints();
    // The seam answers the next popup with this id, so the right click runs that command.
    seam.seam.AnswerCode(static_cast<int>(row.id));
    RightClick({50, 60});
    EXPECT_EQ(view->m_zoomFactor, row.zoom) << row.name;
    EXPECT_EQ(view->m_offsetX, row.offset) << row.name;
    EXPECT_EQ(view->m_bChannelToggle, row.toggle) << row.name;
    EXPECT_EQ(Repaints(), before + 1) << row.name;
  }

  // Open runs the view's open command: the WAV dialog, then the load.
  seam.seam.Clear();
  auto mono = dir.Write("mono.wav", MakeWav(1, 8000, {1, 2, 3, 4}));
  seam.seam.AnswerCode(ID_FILE_OPEN);
  // The path queued for the file dialog that the open command shows.
  seam.seam.AnswerPath(Wide(mono));
  RightClick({50, 60});
  ASSERT_GE(seam.seam.shown.size(), 2u);
  EXPECT_EQ(seam.seam.shown[1].kind, ScriptedSeam::Kind::FileDialog);
  EXPECT_EQ(seam.seam.shown[1].file.filters.at(0).first, CString(L"WAV Files (*.wav)"));
  EXPECT_EQ(view->m_wavHeader.numChannels, 1);
  EXPECT_EQ(view->m_audioData.size(), 4u);
  // The new load brings the zoom back to 1.0 from the 1.5 the last row left.
  EXPECT_EQ(view->m_zoomFactor, 1.0);
}

}  // namespace
