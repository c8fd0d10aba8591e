// The main frame as the user meets it: menus, toolbar, status bar, caption,
// accelerators, routing and closing.

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <string>

#include "tests/app/app_fixture.h"

namespace {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

// Converts a QString to std::wstring so that EXPECT_EQ can compare Qt texts directly against the
// wide literals in the tables below.
std::wstring W(const QString& s) { return s.toStdWString(); }

// Walks the menu bar's top-level actions in order. For each popup it checks the title, then each
// item by position. An entry with no text must be a separator and nothing more. Any other entry
// must match both the shown text, including the tab and accelerator, and the command id that
// AfxActionCommand maps back from the action.
TEST_F(AppTest, MenuTreeHasTheTextsIdsAndSeparatorsInOrder) {
  struct Item {
    const wchar_t* text;  // nullptr: a separator
    UINT id;
  };
  struct Popup {
    const wchar_t* title;
    std::vector<Item> items;
  };
  // The table order is the menu order. File has twelve entries, three of them separators; Edit has
  // five entries, one a separator; View has two entries and Help has one.
  const std::vector<Popup> expected = {
      {L"&File",
       {{L"&New\tCtrl+N", ID_FILE_NEW},
        {L"&Open...\tCtrl+O", ID_FILE_OPEN},
        {L"&Save\tCtrl+S", ID_FILE_SAVE},
        {L"Save &As...", ID_FILE_SAVE_AS},
        {nullptr, 0},
        {L"&Print...\tCtrl+P", ID_FILE_PRINT},
        {L"Print Pre&view", ID_FILE_PRINT_PREVIEW},
        {L"P&rint Setup...", ID_FILE_PRINT_SETUP},
        {nullptr, 0},
        {L"Recent File", ID_FILE_MRU_FILE1},
        {nullptr, 0},
        {L"E&xit", ID_APP_EXIT}}},
      {L"&Edit",
       {{L"&Undo\tCtrl+Z", ID_EDIT_UNDO},
        {nullptr, 0},
        {L"Cu&t\tCtrl+X", ID_EDIT_CUT},
        {L"&Copy\tCtrl+C", ID_EDIT_COPY},
        {L"&Paste\tCtrl+V", ID_EDIT_PASTE}}},
      {L"&View", {{L"&Toolbar", ID_VIEW_TOOLBAR}, {L"&Status Bar", ID_VIEW_STATUS_BAR}}},
      {L"&Help", {{L"&About Tessival...", ID_APP_ABOUT}}},
  };
  const QList<QAction*> tops = window->menuBar()->actions();
  // This is an ASSERT rather than an EXPECT because the loop below indexes tops by position, and a
  // shorter menu bar would read out of range.
  ASSERT_EQ(tops.size(), static_cast<qsizetype>(expected.size()));
  for (std::size_t p = 0; p < expected.size(); ++p) {
    QMenu* menu = tops[static_cast<qsizetype>(p)]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(W(menu->title()), expected[p].title);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), static_cast<qsizetype>(expected[p].items.size())) << W(menu->title()).size();
    for (std::size_t i = 0; i < expected[p].items.size(); ++i) {
      const Item& want = expected[p].items[i];
      QAction* got = items[static_cast<qsizetype>(i)];
      if (!want.text) {
        EXPECT_TRUE(got->isSeparator()) << "item " << i;
        continue;
      }
      EXPECT_EQ(W(got->text()), want.text);
      EXPECT_EQ(AfxActionCommand(got), want.id);
    }
  }
  // The placeholder of the recent-file list is greyed in the resource.
  EXPECT_FALSE(MenuAction(ID_FILE_MRU_FILE1)->isEnabled());
}

// The same checks run twice, first with no file and then after a WAV is loaded, because the Edit
// commands must stay greyed in both states while the File commands stay enabled.
TEST_F(AppTest, EditCommandsAreGreyedWithAndWithoutAFile) {
  TempDir dir;
  auto wav = dir.Write("tone.wav", MakeWav(2, 8000, {1, 2, 3, 4, 5, 6}));
  for (bool loaded : {false, true}) {
    if (loaded) {
      ASSERT_TRUE(view->LoadWavFile(Wide(wav)));
    }
    OpenMenu(0);
    OpenMenu(1);
    // Both popups are opened and then one idle pass runs before any enabled flag is read. This way
    // the menu items and the toolbar buttons are read in the state that pass leaves them.
    app.OnIdle(0);
    for (UINT id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
      EXPECT_FALSE(MenuAction(id)->isEnabled()) << "menu " << id << (loaded ? " loaded" : "");
    // Undo is left out here because the toolbar has no Undo button; ToolbarItemsAndTooltips below
    // lists the ten entries it does have.
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE})
      EXPECT_FALSE(ToolAction(id)->isEnabled()) << "button " << id << (loaded ? " loaded" : "");
    for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_APP_EXIT})
      EXPECT_TRUE(MenuAction(id)->isEnabled()) << "menu " << id;
    for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE})
      EXPECT_TRUE(ToolAction(id)->isEnabled()) << "button " << id;
  }
}

// Loading a WAV through the view leaves the document's name as it was. Only Save As, given a path,
// renames it, and New goes back to Untitled.
TEST_F(AppTest, CaptionAtStartAfterALoadAndAfterNew) {
  EXPECT_EQ(Caption(), CString(L"Untitled - Tessival"));
  TempDir dir;
  auto wav = dir.Write("song.wav", MakeWav(1, 8000, {100, -100, 50}));
  ASSERT_TRUE(view->LoadWavFile(Wide(wav)));
  EXPECT_EQ(Caption(), CString(L"Untitled - Tessival"));

  // The scripted seam is handed the path the next file dialog answers with, so the Save As below
  // gets named.tsv without any real dialog.
  seam.seam.AnswerPath(Wide(dir.path() / "named.tsv"));
  Command(ID_FILE_SAVE_AS);
  EXPECT_EQ(Caption(), CString(L"named.tsv - Tessival"));

  MenuAction(ID_FILE_NEW)->trigger();
  EXPECT_EQ(Caption(), CString(L"Untitled - Tessival"));
  // New leaves the view's waveform as it was.
  EXPECT_EQ(view->m_audioData.size(), 3u);
}

TEST_F(AppTest, AcceleratorsOfEditCommandsNeverReachTheView) {
  // These are ten chords the frame's accelerators take. The Ctrl+Insert, Shift+Insert,
  // Shift+Delete and Alt+Backspace alternates sit beside Ctrl+C/X/V/Z, followed by F6 with and
  // without Shift.
  const std::pair<int, Qt::KeyboardModifiers> swallowed[] = {
      {Qt::Key_C, Qt::ControlModifier},      {Qt::Key_X, Qt::ControlModifier},
      {Qt::Key_V, Qt::ControlModifier},      {Qt::Key_Z, Qt::ControlModifier},
      {Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
      {Qt::Key_Delete, Qt::ShiftModifier},   {Qt::Key_Backspace, Qt::AltModifier},
      {Qt::Key_F6, Qt::NoModifier},          {Qt::Key_F6, Qt::ShiftModifier},
  };
  // The invalidate count is taken before the keys are sent, so the check below can tell whether
  // any of them caused a repaint.
  const int repaints = view->InvalidateCount();
  for (const auto& [key, mods] : swallowed) Key(key, mods);
  EXPECT_TRUE(view->keys.empty());
  // Greyed or without effect: nothing ran, nothing was shown or repainted.
  EXPECT_TRUE(seam.seam.shown.empty());
  EXPECT_EQ(view->InvalidateCount(), repaints);
  // After all ten keys, F6 included, the active view must still be this same view.
  EXPECT_EQ(frame->GetActiveView(), view);

  // Only the exact modifiers match: Ctrl+Shift+C is a key for the view.
  Key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  // view->keys records the virtual-key codes the view received; 'C' is the letter's code, and the
  // Shift modifier is not recorded in it.
  EXPECT_EQ(view->keys, std::vector<UINT>({'C'}));
}

TEST_F(AppTest, CommandHandledByViewAndApplicationRunsTheViewsHandler) {
  // Ctrl+O becomes ID_FILE_OPEN; both the view and the application have a
  // handler, and the view's asks for a WAV file.
  Key(Qt::Key_O, Qt::ControlModifier);
  // Exactly one dialog must have been shown, so the application's own Open handler did not run
  // after the view's.
  ASSERT_EQ(seam.seam.shown.size(), 1u);
  ASSERT_EQ(seam.seam.shown[0].kind, ScriptedSeam::Kind::FileDialog);
  // Filters are description and pattern pairs; only the description of the first pair is checked.
  const auto& filters = seam.seam.shown[0].file.filters;
  ASSERT_FALSE(filters.empty());
  EXPECT_EQ(filters[0].first, CString(L"WAV Files (*.wav)"));
  EXPECT_TRUE(view->keys.empty());
}

// The bar is toggled off and then on again, so the second half checks that the view returns
// exactly to its original height.
TEST_F(AppTest, ViewToolbarHidesAndShowsTheBarAndTheViewTakesTheSpace) {
  QAction* toggle = MenuAction(ID_VIEW_TOOLBAR);
  // The View popup is opened before each isChecked read, so the check mark is read as it stands at
  // that moment.
  OpenMenu(2);
  EXPECT_TRUE(toggle->isChecked());
  const int height = view->GetWidget()->height();

  toggle->trigger();
  // processEvents lets the layout run, so the view's height has changed before it is measured.
  QApplication::processEvents();
  OpenMenu(2);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(ToolBar()->isHidden());
  EXPECT_GT(view->GetWidget()->height(), height);

  toggle->trigger();
  QApplication::processEvents();
  OpenMenu(2);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_FALSE(ToolBar()->isHidden());
  EXPECT_EQ(view->GetWidget()->height(), height);
}

TEST_F(AppTest, StatusPaneShowsPromptsThenReady) {
  CStatusBar* status = StatusBar();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetPaneText(0), CString(L"Ready"));

  // The pointer over File > Save As, then over Print (greyed or not).
  QMenu* file = Menu(0);
  // The File popup is opened at the origin so that actionGeometry gives positions inside it for
  // the moves below.
  file->popup(QPoint(0, 0));
  // The pointer moves over Save As and then Print. The pane shows only the prompt of the item it
  // rests on last.
  for (UINT id : {ID_FILE_SAVE_AS, ID_FILE_PRINT}) {
    QPoint at = file->actionGeometry(MenuAction(id)).center();
    QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(file, &move);
  }
  EXPECT_EQ(status->GetPaneText(0), CString(L"Print the active document"));
  file->hide();
  EXPECT_EQ(status->GetPaneText(0), CString(L"Ready"));

  // Resting on a toolbar button: prompt in the pane, short name as tool tip.
  auto* button = qobject_cast<QToolButton*>(ToolBar()->widgetForAction(ToolAction(ID_FILE_PRINT)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(W(button->toolTip()), L"Print");
  EXPECT_EQ(button->size(), QSize(23, 22));
  // An enter event is sent straight to the button in place of moving the real pointer onto it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(status->GetPaneText(0), CString(L"Print the active document"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(status->GetPaneText(0), CString(L"Ready"));
}

// The window is held at 200 pixels wide while every toolbar prompt, and then a much longer text,
// is set in turn. Neither the window's width nor its minimum size hint may grow. The pane label
// keeps the full text while staying no wider than the window.
TEST_F(AppTest, ALongPromptNeverWidensTheWindowAndStaysWhole) {
  CStatusBar* status = StatusBar();
  window->show();
  window->resize(200, 300);
  QApplication::processEvents();
  ASSERT_EQ(window->width(), 200);
  auto* pane = status->GetWidget()->findChild<QLabel*>(QStringLiteral("pane0"));
  ASSERT_NE(pane, nullptr);
  // Every button's prompt, as resting on it shows, and one longer still.
  std::vector<CString> prompts;
  // Separators map to command 0 and fail the if, so only the buttons' prompts are collected.
  for (QAction* action : ToolBar()->actions())
    if (UINT id = AfxActionCommand(action)) {
      frame->SetMessageText(id);
      prompts.push_back(status->GetPaneText(0));
    }
  // The prefix plus 300 x characters is far wider than 200 pixels in any font.
  prompts.emplace_back(CString((L"A prompt longer than any window is wide, " + std::wstring(300, L'x')).c_str()));
  for (const CString& prompt : prompts) {
    frame->SetMessageText(prompt);
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 200) << prompt.ToUtf8();
    // The minimum size hint is checked too, because a pane that demanded its full text width would
    // raise it even while the window is held at 200.
    EXPECT_LE(window->minimumSizeHint().width(), 200) << prompt.ToUtf8();
    // The pane keeps the whole text and shows the part that fits.
    EXPECT_EQ(AfxFromQString(pane->text()), prompt);
    EXPECT_LE(pane->width(), 200);
  }
}

TEST_F(AppTest, AFloatingToolbarLeavesTheKeysWithTheView) {
  window->show();
  window->activateWindow();
  view->GetWidget()->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), window);
  QToolBar* bar = ToolBar();
  // Dragged by its handle off the window, it floats.
  const QPoint handle(6, bar->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, handle, bar->mapToGlobal(handle), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &press);
  // away is a point 300 pixels beyond the window's bottom-right corner, in window coordinates.
  const QPoint away = window->mapFromGlobal(window->geometry().bottomRight()) + QPoint(300, 300);
  // The drag is ten moves of one tenth each, so the bar passes the drag threshold and leaves its
  // dock step by step rather than in a single jump.
  for (int step = 1; step <= 10; ++step) {
    const QPoint at = bar->mapFromGlobal(window->mapToGlobal(QPoint(3, 3) + away * step / 10));
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
  }
  const QPoint end = bar->mapFromGlobal(window->mapToGlobal(QPoint(3, 3) + away));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, end);
  QApplication::processEvents();
  ASSERT_TRUE(bar->isFloating());
  // Its window asks the window manager not to give it the keyboard.
  ASSERT_NE(bar->windowHandle(), nullptr);
  EXPECT_TRUE(bar->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
  // A desktop that activates it all the same, as a click on it would.
  bar->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  bar->activateWindow();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), window);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, view->GetWidget());
  view->keys.clear();
  QTest::keyClick(focus, Qt::Key_Plus);
  // The plus key reaches the view as VK_OEM_PLUS, proving the keyboard still goes to the view.
  EXPECT_EQ(view->keys, std::vector<UINT>({VK_OEM_PLUS}));
}

// Some desktop styles let the keyboard highlight greyed menu items.
class GreyedItemsHighlightStyle : public QProxyStyle {
 public:
  // Returning 1 for SH_Menu_AllowActiveAndDisabled lets the keyboard highlight greyed items, so
  // the steps below can land on the greyed Cut. Every other hint comes from the base style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Each step performs one action, processes events and then compares the pane. The steps must run
// in table order, since each one starts from the menu state the previous step left.
TEST_F(AppTest, StatusPaneFollowsTheMenuHighlightFromPointerAndKeyboard) {
  CStatusBar* status = StatusBar();
  window->show();
  window->activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), window);
  GreyedItemsHighlightStyle style;
  // The style is set only on the Edit popup, the one holding the greyed Cut.
  Menu(1)->setStyle(&style);
  QMenuBar* bar = window->menuBar();
  const auto clickTitle = [bar](int index) {
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().at(index)).center());
  };
  const auto keyInOpenMenu = [](int key) {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    QTest::keyClick(open, static_cast<Qt::Key>(key));
  };
  const auto pointerTo = [](QPoint local) {
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    QTest::mouseMove(open, local);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const wchar_t* pane;
  };
  // While a menu is open with nothing highlighted the pane is empty, not Ready; Ready returns only
  // once the menu closes.
  const Step steps[] = {
      {"File opened with the pointer: nothing highlighted", [&] { clickTitle(0); }, L""},
      {"the pointer on Open", [&] { pointerTo(Menu(0)->actionGeometry(MenuAction(ID_FILE_OPEN)).center()); },
       L"Open an existing document"},
      {"the pointer leaves the menu", [&] {
         QEvent leave(QEvent::Leave);
         QApplication::sendEvent(Menu(0), &leave);
       }, L""},
      {"Down", [&] { keyInOpenMenu(Qt::Key_Down); }, L"Create a new document"},
      {"Escape closes it", [&] { keyInOpenMenu(Qt::Key_Escape); }, L"Ready"},
      {"Alt+E opens Edit with Undo highlighted", [&] { QTest::keyClick(window, Qt::Key_E, Qt::AltModifier); },
       L"Undo the last action"},
      {"Down to the greyed Cut", [&] { keyInOpenMenu(Qt::Key_Down); },
       L"Cut the selection and put it on the Clipboard"},
      {"Right to View, its first item", [&] { keyInOpenMenu(Qt::Key_Right); }, L"Show or hide the toolbar"},
      {"Up wraps to Status Bar", [&] { keyInOpenMenu(Qt::Key_Up); }, L"Show or hide the status bar"},
      {"Escape", [&] { keyInOpenMenu(Qt::Key_Escape); }, L"Ready"},
  };
  for (const Step& step : steps) {
    step.act();
    QApplication::processEvents();
    EXPECT_EQ(status->GetPaneText(0), CString(step.pane)) << step.what;
  }
  // Any popup a failed step left open is closed here.
  if (QWidget* open = QApplication::activePopupWidget()) open->close();
  // The style is detached before the local style object goes out of scope, so the menu keeps no
  // pointer to a destroyed style.
  Menu(1)->setStyle(nullptr);
}

TEST_F(AppTest, AButtonsPromptEndsWhenItsBarIsDockedAwayFromThePointer) {
  CStatusBar* status = StatusBar();
  window->show();
  QApplication::processEvents();
  auto* about = qobject_cast<QToolButton*>(ToolBar()->widgetForAction(ToolAction(ID_APP_ABOUT)));
  ASSERT_NE(about, nullptr);
  const QPoint on = about->mapToGlobal(about->rect().center());
  // The real pointer is moved as well as the enter event being sent, because the idle pass tests
  // where the pointer actually is.
  QCursor::setPos(on);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(on));
  QApplication::sendEvent(about, &enter);
  const CString prompt(L"Display program information, version number and copyright");
  EXPECT_EQ(status->GetPaneText(0), prompt);
  app.OnIdle(0);  // the pointer is still on it
  EXPECT_EQ(status->GetPaneText(0), prompt);

  // The bar is docked at the left edge; the pointer stays where it was and
  // the button hears of no leave.
  window->addToolBar(Qt::LeftToolBarArea, ToolBar());
  ToolBar()->show();
  QApplication::processEvents();
  ASSERT_EQ(window->toolBarArea(ToolBar()), Qt::LeftToolBarArea);
  // This precondition makes sure the saved pointer position really lies outside the button after
  // docking; otherwise the Ready check below would prove nothing.
  ASSERT_FALSE(about->rect().contains(about->mapFromGlobal(on)));
  app.OnIdle(0);
  EXPECT_EQ(status->GetPaneText(0), CString(L"Ready"));

  // Where the bar is, a button that never hears of the pointer leaving
  // keeps its prompt only until the next idle pass finds the pointer gone.
  const QPoint onAgain = about->mapToGlobal(about->rect().center());
  QCursor::setPos(onAgain);
  QEnterEvent again(QPointF(5, 5), QPointF(5, 5), QPointF(onAgain));
  QApplication::sendEvent(about, &again);
  EXPECT_EQ(status->GetPaneText(0), prompt);
  // The pointer is moved three button widths and heights away, well off the button.
  QCursor::setPos(onAgain + QPoint(about->width() * 3, about->height() * 3));
  app.OnIdle(0);
  EXPECT_EQ(status->GetPaneText(0), CString(L"Ready"));
}

TEST_F(AppTest, LockIndicatorsAreReadAgainWhenAKeyIsReleased) {
  CStatusBar* status = StatusBar();
  // Each row holds a lock key, its indicator bit, the status pane showing that lock and the pane's
  // text while the lock is on.
  struct Row {
    int key;
    unsigned light;
    int pane;
    const wchar_t* text;
  };
  const Row rows[] = {{Qt::Key_CapsLock, kLockIndicatorCaps, 1, L"CAP"},
                      {Qt::Key_NumLock, kLockIndicatorNum, 2, L"NUM"},
                      {Qt::Key_ScrollLock, kLockIndicatorScroll, 3, L"SCRL"}};
  for (const Row& row : rows) {
    unsigned lights = row.light;
    // The source reads lights by reference, so changing lights below changes what the next read
    // sees.
    AfxSetLockIndicatorSource([&lights] { return lights; });
    app.OnIdle(0);
    EXPECT_EQ(status->GetPaneText(row.pane), CString(row.text));
    // A quick tap that turns the lock off: the light goes out on the release,
    // and the idle pass after it shows that.
    QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier);
    QApplication::sendEvent(view->GetWidget(), &press);
    app.OnIdle(0);
    // lights is cleared between the press and the release. A read made at the press would still
    // see the lock on, so only a fresh read after the release can clear the pane.
    lights = 0;
    QKeyEvent release(QEvent::KeyRelease, row.key, Qt::NoModifier);
    QApplication::sendEvent(view->GetWidget(), &release);
    app.OnIdle(0);
    EXPECT_EQ(status->GetPaneText(row.pane), CString(L"")) << row.text;
  }
}

TEST_F(AppTest, ToolbarItemsAndTooltips) {
  const UINT ids[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE,  ID_SEPARATOR, ID_EDIT_CUT,
                      ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT};
  const wchar_t* tips[] = {L"New", L"Open", L"Save", nullptr, L"Cut", L"Copy", L"Paste", nullptr, L"Print", L"About"};
  const QList<QAction*> actions = ToolBar()->actions();
  // The bar has ten entries, with separators at indexes 3 and 7.
  ASSERT_EQ(actions.size(), 10);
  for (int i = 0; i < 10; ++i) {
    if (ids[i] == ID_SEPARATOR) {
      EXPECT_TRUE(actions[i]->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(AfxActionCommand(actions[i]), ids[i]) << i;
    EXPECT_EQ(W(actions[i]->toolTip()), tips[i]) << i;
    // Every entry that is not a separator has a non-null icon.
    EXPECT_FALSE(actions[i]->icon().isNull()) << i;
  }
  EXPECT_TRUE(ToolBar()->isMovable());
  EXPECT_TRUE(ToolBar()->isFloatable());
  EXPECT_EQ(ToolBar()->allowedAreas(), Qt::AllToolBarAreas);
  EXPECT_EQ(window->toolBarArea(ToolBar()), Qt::TopToolBarArea);
}

TEST_F(AppTest, LockIndicatorsShowWhileTheLockIsOn) {
  CStatusBar* status = StatusBar();
  // Pane 0 holds messages; panes 1 to 3 are the CAP, NUM and SCRL indicators.
  ASSERT_EQ(status->GetCount(), 4);
  bool caps = true;
  // The reader reports a lock as on only for VK_CAPITAL, and only while caps is true.
  AfxSetLockStateReader([&caps](UINT vk) { return vk == VK_CAPITAL && caps; });
  app.OnIdle(0);
  EXPECT_EQ(status->GetPaneText(1), CString(L"CAP"));
  EXPECT_EQ(status->GetPaneText(2), CString(L""));
  EXPECT_EQ(status->GetPaneText(3), CString(L""));
  caps = false;
  app.OnIdle(0);
  EXPECT_EQ(status->GetPaneText(1), CString(L""));
}

TEST_F(AppTest, ClosingDestroysFrameViewAndDocumentAndEndsTheLoop) {
  // The close box, then File > Exit on a new frame: no prompt either way.
  for (bool exitCommand : {false, true}) {
    if (exitCommand) {
      // The first pass destroyed the first frame. OnFileNew creates a new main frame, and the
      // fixture's frame, window and view pointers are reset to it.
      app.OnFileNew();
      frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
      ASSERT_NE(frame, nullptr);
      window = static_cast<QMainWindow*>(frame->GetWidget());
      view = dynamic_cast<RecordingView*>(frame->GetActiveView());
    }
    QPointer<QWidget> frameWidget = window;
    QPointer<QWidget> viewWidget = view->GetWidget();
    const int destroyed = RecordingView::destroyed;
    // The Exit action is fetched now, while the frame exists, because the timer fires after Run
    // has started.
    QAction* exitAction = MenuAction(ID_APP_EXIT);
    // A zero-delay timer fires inside the event loop that Run starts, so the close happens within
    // that loop. Run returning 0 then shows the loop has ended.
    QTimer::singleShot(0, window, [this, exitCommand, exitAction] {
      if (exitCommand) exitAction->trigger();
      else window->close();
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(RecordingView::destroyed, destroyed + 1);
    EXPECT_TRUE(app.GetDocTemplates().front()->GetDocuments().empty());
    EXPECT_TRUE(seam.seam.shown.empty());
    // Deferred deletions are flushed before the QPointer checks, since the widgets may be queued
    // for deletion rather than deleted at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frameWidget.isNull());
    EXPECT_TRUE(viewWidget.isNull());
  }
}

TEST_F(AppTest, IconsAndToolbarImagesComeFromTheResourceSet) {
  QList<QSize> sizes = window->windowIcon().availableSizes();
  for (int n : {16, 24, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(n, n))) << n;
  EXPECT_FALSE(AfxLoadIcon(IDR_TessivalTYPE).availableSizes().isEmpty());
  for (int i = 0; i < 8; ++i) {
    // There are eight toolbar images, indexes 0 to 7, one for each non-separator button; index 8
    // is past the set and loads as a null image.
    QImage image = AfxLoadToolBarImage(IDR_MAINFRAME, i);
    ASSERT_EQ(image.size(), QSize(16, 15)) << i;
    // The grey background is the button face: transparent. Each image draws something.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << i;
    int drawn = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x) drawn += qAlpha(image.pixel(x, y)) != 0;
    // More than 20 of the image's 240 pixels must be opaque.
    EXPECT_GT(drawn, 20) << i;
  }
  EXPECT_TRUE(AfxLoadToolBarImage(IDR_MAINFRAME, 8).isNull());
}

}  // namespace
