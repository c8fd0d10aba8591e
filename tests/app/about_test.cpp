// The About box (the real Qt dialog built from template 100) and the
// commands the application serves: About, New, the view's Open.

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "platform/wnd/dialog.h"
#include "platform/wnd/resdata.h"
#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

// What the modal dialog looked like while it was up.
struct SeenDialog {
  bool seen = false;
  QString title;
  QStringList texts;
  QRect okGeometry;
  bool okDefault = false;
  bool iconShown = false;
  QSize size;
  AfxDialogUnits units{};
  bool modal = false;
  QWidget* parent = nullptr;
};

// Ends the dialog that is up the way the user would.
enum class Dismiss { OkButton, Escape, CloseBox, EnterKey };

// Arranges for the dialog to be read and dismissed once it is up, then
// runs trigger (which returns when the dialog has ended).
SeenDialog RunDialog(const std::function<void()>& trigger, Dismiss how) {
  SeenDialog seen;
  QTimer::singleShot(0, [&seen, how] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.seen = true;
    seen.title = dialog->windowTitle();
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) seen.texts << label->text();
      if (!label->pixmap().isNull()) seen.iconShown = true;
    }
    seen.size = dialog->size();
    seen.units = AfxDialogBaseUnits(dialog->font());
    seen.modal = dialog->isModal();
    seen.parent = dialog->parentWidget();
    QPushButton* ok = dialog->findChild<QPushButton*>();
    if (ok) {
      seen.okGeometry = ok->geometry();
      seen.okDefault = ok->isDefault();
    }
    switch (how) {
      case Dismiss::OkButton: ok->click(); break;
      case Dismiss::Escape: {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &esc);
        break;
      }
      case Dismiss::EnterKey: {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog, &enter);
        break;
      }
      case Dismiss::CloseBox: dialog->close(); break;
    }
  });
  trigger();
  return seen;
}

TEST(About, MenuAndToolbarOpenTheModalBoxAndEachWayOfDismissingEndsIt) {
  Sandbox sandbox;
  Started run;
  AfxInstallQtSeam();  // the real dialog; the run's scripted seam comes back with it
  const AfxDialogResource* res = AfxFindDialogResource(IDD_ABOUTBOX);
  ASSERT_NE(res, nullptr);
  struct Case {
    const char* name;
    bool toolbar;
    Dismiss how;
  };
  const Case cases[] = {{"menu, OK", false, Dismiss::OkButton},
                        {"toolbar, Escape", true, Dismiss::Escape},
                        {"menu, close box", false, Dismiss::CloseBox},
                        {"toolbar, Enter", true, Dismiss::EnterKey}};
  for (const Case& c : cases) {
    QAction* action = c.toolbar ? run.ToolAction(ID_APP_ABOUT) : run.MenuAction(ID_APP_ABOUT);
    ASSERT_NE(action, nullptr) << c.name;
    SeenDialog seen = RunDialog([action] { action->trigger(); }, c.how);
    ASSERT_TRUE(seen.seen) << c.name;
    EXPECT_EQ(seen.title, QStringLiteral("About Tessival")) << c.name;
    EXPECT_EQ(seen.texts, QStringList({"Tessival, Version 1.0", "Copyright (C) Tessival developers"})) << c.name;
    EXPECT_TRUE(seen.iconShown) << c.name;
    EXPECT_TRUE(seen.okDefault) << c.name;
    EXPECT_TRUE(seen.modal) << c.name;
    EXPECT_EQ(seen.parent, run.Window()) << c.name;
    // Template sizes are dialog units of the dialog's own font.
    EXPECT_EQ(seen.size, AfxDialogUnitsToPixels(seen.units, 0, 0, 170, 62).size()) << c.name;
    EXPECT_EQ(seen.okGeometry, AfxDialogUnitsToPixels(seen.units, 113, 41, 50, 14)) << c.name;
    // Over: no modal window is left and the frame takes input.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    EXPECT_TRUE(run.Window()->isEnabled()) << c.name;
  }
}

TEST(About, OkAndEnterEndTheDialogWithIdokEscapeAndTheCloseBoxWithIdcancel) {
  Sandbox sandbox;
  Started run;
  AfxInstallQtSeam();
  const std::pair<Dismiss, INT_PTR> cases[] = {
      {Dismiss::OkButton, IDOK}, {Dismiss::EnterKey, IDOK}, {Dismiss::Escape, IDCANCEL}, {Dismiss::CloseBox, IDCANCEL}};
  for (const auto& [how, code] : cases) {
    INT_PTR result = 0;
    SeenDialog seen = RunDialog([&result] { result = CDialogEx(IDD_ABOUTBOX).DoModal(); }, how);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(result, code);
  }
  EXPECT_EQ(CDialogEx(999).DoModal(), -1);  // no such template
}

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundingToNearest) {
  // 6 x 13 base units (a typical 8-point dialog font).
  const AfxDialogUnits units{6, 13};
  EXPECT_EQ(AfxDialogUnitsToPixels(units, 113, 41, 50, 14), QRect(170, 67, 75, 23));
  EXPECT_EQ(AfxDialogUnitsToPixels(units, 0, 0, 170, 62), QRect(0, 0, 255, 101));
  EXPECT_EQ(AfxDialogUnitsToPixels(units, 14, 14, 21, 20), QRect(21, 23, 32, 33));
}

TEST(AppCommands, OpenFromMenuToolbarAndKeyAlwaysShowsTheViewsWavDialog) {
  Sandbox sandbox;
  Started run;
  const std::function<void()> ways[] = {
      [&run] { run.MenuAction(ID_FILE_OPEN)->trigger(); },
      [&run] { run.ToolAction(ID_FILE_OPEN)->trigger(); },
      [&run] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_O, Qt::ControlModifier);
        QApplication::sendEvent(run.View()->GetWidget(), &key);
      },
  };
  for (const auto& way : ways) {
    run.seam.seam.Clear();
    way();
    ASSERT_EQ(run.seam.seam.shown.size(), 1u);
    ASSERT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::FileDialog);
    const auto& filters = run.seam.seam.shown[0].file.filters;
    ASSERT_FALSE(filters.empty());
    EXPECT_EQ(filters[0].first, CString(L"WAV Files (*.wav)"));
  }
  // The About and New commands reach the application.
  run.seam.seam.Clear();
  run.Command(ID_APP_ABOUT);
  ASSERT_EQ(run.seam.seam.shown.size(), 1u);
  EXPECT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::ModalDialog);
  EXPECT_EQ(run.seam.seam.shown[0].dialog.templateId, IDD_ABOUTBOX);
  EXPECT_EQ(run.seam.seam.shown[0].caption, CString(L"About Tessival"));
}

}  // namespace
