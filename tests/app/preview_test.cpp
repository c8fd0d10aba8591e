// The print preview as a user meets it: File > Print Preview in the running
// program, the real preview window shown and painted, its page switch and
// zoom used, then closed or printed. The window replays the page it
// recorded every time it paints, long after the view's surfaces for that
// page were drawn over and gone. This binary runs once per screen scale
// (QT_SCALE_FACTOR 1, 1.5 and 2 of the offscreen platform).

#include <QElapsedTimer>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <string>

#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

// Longest a whole preview session may take before the test closes every
// window it left open and fails.
constexpr qint64 kSessionLimitMs = 120000;

// What one painting of the preview window shows on its page.
struct Shown {
  long background = 0;  // pixels of the view's background colour
  long reddish = 0;     // of the left channel's trace, however blended
  long bluish = 0;      // of the right channel's
};

Shown Paint(QPrintPreviewWidget* preview) {
  const QImage image = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  Shown shown;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      shown.background += c == qRgb(240, 240, 240);
      shown.reddish += qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60;
      shown.bluish += qBlue(c) > qGreen(c) + 60 && qBlue(c) > qRed(c) + 60;
    }
  return shown;
}

enum class Ending { Close, Print };

struct Session {
  std::vector<Shown> paints;  // one per painting of the preview, in order
  bool previewSeen = false;
  bool printDialogSeen = false;
  bool timedOut = false;
};

// Opens the preview through the File menu and, from inside its window's
// loop: paints it, switches to two pages and back, zooms in and out
// (painting after each), and ends it with Close or Print. A print dialog
// that follows is accepted. Bounded: past kSessionLimitMs every modal
// window still open is rejected and the session says it timed out.
Session RunPreview(Started& run, Ending ending) {
  Session session;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (clock.elapsed() > kSessionLimitMs) {
      session.timedOut = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
      session.printDialogSeen = true;
      print->accept();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    QPrintPreviewWidget* preview = dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
    if (!preview || session.previewSeen) return;
    session.previewSeen = true;
    // The main window repaints under the preview, its surfaces made and
    // given back, before the preview paints its page.
    run.View()->GetWidget()->repaint();
    session.paints.push_back(Paint(preview));
    for (const char* name : {"previewPages", "previewPages", "previewZoomIn", "previewZoomOut"}) {
      QAction* action = dialog->findChild<QAction*>(QString::fromLatin1(name));
      if (!action) continue;
      action->trigger();
      QApplication::processEvents();
      run.View()->GetWidget()->repaint();
      session.paints.push_back(Paint(preview));
    }
    const char* last = ending == Ending::Print ? "previewPrint" : "previewClose";
    if (QAction* action = dialog->findChild<QAction*>(QString::fromLatin1(last))) action->trigger();
  });
  poll.start();
  run.MenuAction(ID_FILE_PRINT_PREVIEW)->trigger();
  poll.stop();
  return session;
}

TEST(PreviewWindow, OpensPagesZoomsPrintsAndClosesWithAndWithoutAFile) {
  struct Row {
    const char* name;
    bool withFile;
  };
  for (const Row& row : {Row{"without a file", false}, Row{"with a 60 s stereo file", true}}) {
    SCOPED_TRACE(row.name);
    Sandbox sandbox;
    std::vector<std::string> args;
    if (row.withFile) {
      std::vector<std::int16_t> samples = fixture::Noise(2 * 60 * 8000);
      args.push_back(sandbox.Write("st60.wav", MakeWav(2, 8000, samples)).string());
    }
    Started run(args);
    ASSERT_TRUE(run.initialized);
    run.Window()->resize(900, 560);
    run.Window()->show();
    QApplication::processEvents();
    AfxInstallQtSeam();

    for (Ending ending : {Ending::Close, Ending::Print}) {
      SCOPED_TRACE(ending == Ending::Close ? "closed" : "printed");
      const Session session = RunPreview(run, ending);
      EXPECT_FALSE(session.timedOut);
      ASSERT_TRUE(session.previewSeen);
      EXPECT_EQ(session.paints.size(), 5u);
      for (std::size_t i = 0; i < session.paints.size(); ++i) {
        SCOPED_TRACE("painting " + std::to_string(i));
        const Shown& shown = session.paints[i];
        // The view's picture is on the page: its background, and the
        // traces exactly when a file is shown.
        EXPECT_GT(shown.background, 1000);
        EXPECT_EQ(shown.reddish > 0, row.withFile) << shown.reddish;
        EXPECT_EQ(shown.bluish > 0, row.withFile) << shown.bluish;
      }
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      if (ending == Ending::Close) {
        EXPECT_FALSE(session.printDialogSeen);
        EXPECT_FALSE(QFile::exists(Q(sandbox.pdf)));
      } else {
        EXPECT_TRUE(session.printDialogSeen);
        EXPECT_EQ(AfxGetLastPrintOutcome(), AfxPrintOutcome::Printed);
        EXPECT_EQ(PdfPageCount(sandbox.pdf), 1);
      }
    }
    EXPECT_EQ(run.Finish(), 0);
  }
}

}  // namespace
