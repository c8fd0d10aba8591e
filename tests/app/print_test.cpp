// Printing, print setup and the preview: the job's hooks and its one page,
// the dialogs, and the preview window with its pages setting.

#include <QDialog>
#include <algorithm>
#include <climits>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintPreviewWidget>

#include "app/main_frame.h"
#include "app/tessival_doc.h"
#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/headless.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/print_port.h"
#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

// The view with every printing hook recorded (each still does what the
// program's does).
class HookView : public CTessivalView {
  // HookView is made by the document template through RUNTIME_CLASS in HookRun, which is why it
  // needs dynamic creation; IMPLEMENT_DYNCREATE below is the other half.
  DECLARE_DYNCREATE(HookView)

 public:
  // One token per hook call, in call order. The tests compare the whole sequence, so where each
  // hook pushes, before or after its base call, decides what the token can show.
  std::vector<std::string> calls;
  CRect lastRectDraw;

  // The flags and the base's answer are recorded together. A print dialog answered with Cancel
  // gives the single entry "prepare refused".
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
    BOOL ok = CTessivalView::OnPreparePrinting(pInfo);
    calls.push_back(std::string("prepare") + (pInfo->m_bDirect ? " direct" : "") + (pInfo->m_bPreview ? " preview" : "") +
                    (ok ? "" : " refused"));
    return ok;
  }
  void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override {
    calls.push_back(pDC ? "begin" : "begin without surface");
    CTessivalView::OnBeginPrinting(pDC, pInfo);
  }
  // The base runs first, so the token shows m_bContinuePrinting as the view left it. That is how a
  // one-page job's second call reads "page 2 stop".
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
    CTessivalView::OnPrepareDC(pDC, pInfo);
    calls.push_back("page " + std::to_string(pInfo->m_nCurPage) + (pInfo->m_bContinuePrinting ? "" : " stop"));
  }
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
    calls.push_back("print " + std::to_string(pInfo->m_nCurPage));
    // Copied before the base draws. The tests compare it with the printer's page in dots, or with
    // the 400 x 300 size a preview draw passes in.
    lastRectDraw = pInfo->m_rectDraw;
    CTessivalView::OnPrint(pDC, pInfo);
  }
  void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override {
    calls.push_back("end");
    CTessivalView::OnEndPrinting(pDC, pInfo);
  }

 protected:
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(HookView, CTessivalView)
BEGIN_MESSAGE_MAP(HookView, CTessivalView)
END_MESSAGE_MAP()

class HookApp : public CWinApp {};

// Members are built in declaration order, so the sandbox (the PDF path) and the scripted seam
// exist before the app and are destroyed after it. view stays null if either cast fails, so every
// test asserts it first.
struct HookRun {
  HookRun() {
    app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CTessivalDoc), RUNTIME_CLASS(CMainFrame),
                                              RUNTIME_CLASS(HookView)));
    app.OnFileNew();
    frame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
    view = frame ? dynamic_cast<HookView*>(frame->GetActiveView()) : nullptr;
  }
  Sandbox sandbox;
  ScopedScriptedSeam seam;
  HookApp app;
  CFrameWnd* frame = nullptr;
  HookView* view = nullptr;
};

// A one-page job: begin, prepare and print page 1, then prepare page 2, which stops the loop, then
// end.
const std::vector<std::string> kOnePageJob = {"begin", "page 1", "print 1", "page 2 stop", "end"};

// rest is taken by value, so kOnePageJob is untouched. With("prepare direct", kOnePageJob) gives
// six entries, the new one first.
std::vector<std::string> With(std::string first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), std::move(first));
  return rest;
}

TEST(Print, DirectPrintingRunsTheHooksForExactlyOnePage) {
  HookRun run;
  ASSERT_NE(run.view, nullptr);
  run.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
  EXPECT_EQ(run.view->calls, With("prepare direct", kOnePageJob));
  EXPECT_TRUE(run.seam.seam.shown.empty());  // no dialog
  EXPECT_EQ(AfxGetLastPrintOutcome(), AfxPrintOutcome::Printed);
  EXPECT_EQ(PdfPageCount(run.sandbox.pdf), 1);
  // The page's printable area, in the printer's own units.
  QPrinter& printer = AfxGetPrinter();
  // The drawing rectangle is the printer's whole printable area in device dots.
  EXPECT_EQ(run.view->lastRectDraw, CRect(0, 0, printer.width(), printer.height()));
  EXPECT_GE(printer.resolution(), 300);
}

TEST(Print, TheScaleIsTheLargestThatFitsAndNeverBelowOne) {
  struct Row {
    CSize picture, page;
    double scale;
  };
  // Each row expects min(page.cx / picture.cx, page.cy / picture.cy), raised to 1 when smaller. In
  // the third row 1500/1000 = 1.5 beats 6000/600 = 10; in the fourth the minimum 0.9 becomes 1.0.
  const Row rows[] = {
      {{1000, 600}, {2000, 1200}, 2.0},   // fits both ways exactly
      {{1000, 600}, {3000, 1200}, 2.0},   // the height bounds it
      {{1000, 600}, {1500, 6000}, 1.5},   // the width bounds it
      {{1000, 600}, {900, 6000}, 1.0},    // would need 0.9: printed one dot per pixel
      {{0, 600}, {2000, 1200}, 1.0},      // nothing to scale
  };
  for (const Row& row : rows) EXPECT_DOUBLE_EQ(AfxPrintScale(row.picture, row.page), row.scale);
}

TEST(Print, ThePageHoldsTheViewsPictureScaledToFillThePrintableAreaAtThePrintersDots) {
  HookRun run;
  ASSERT_NE(run.view, nullptr);
  std::vector<std::int16_t> samples;
  // A sawtooth: (i % 200 - 100) runs from -100 to 99, times 300 gives -30000 to 29700, inside
  // int16. The 4000 values make 2000 stereo frames, 0.25 s at 8000 Hz.
  for (int i = 0; i < 4000; ++i) samples.push_back(static_cast<std::int16_t>((i % 200 - 100) * 300));
  auto wav = run.sandbox.Write("saw.wav", MakeWav(2, 8000, samples));
  ASSERT_TRUE(run.view->LoadWavFile(Wide(wav)));
  QApplication::processEvents();
  CRect client;
  run.view->GetClientRect(&client);
  const int W = client.Width();
  const int H = client.Height();
  ASSERT_GT(W, 100);
  ASSERT_GT(H, 100);

  run.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
  ASSERT_EQ(PdfPageCount(run.sandbox.pdf), 1);
  // Printing must not leave the page's size in the view's client rectangle.
  EXPECT_EQ(run.view->m_clientRect, client);  // the window's, not the page's

  // The largest scale at which the picture fits the printable area: it
  // spans the whole width or the whole height, whichever bounds it.
  const QRect area = PrintableArea();
  // For example, an area of 4800 x 6600 dots and a client of 800 x 500 give r = min(6, 13.2) = 6.
  const double r = std::min(static_cast<double>(area.width()) / W, static_cast<double>(area.height()) / H);
  ASSERT_GT(r, 1.0);
  const int pw = static_cast<int>(std::floor(W * r + 0.5));
  const int ph = static_cast<int>(std::floor(H * r + 0.5));
  // Whichever side bounds the scale must fill at least 90% of the area in that direction.
  EXPECT_GE(std::max(static_cast<double>(pw) / area.width(), static_cast<double>(ph) / area.height()), 0.9);

  // The view's own picture drawn at that scale, pixel for pixel.
  SetHeadlessScale(r);
  CDC target;
  target.CreateCompatibleDC(nullptr);
  SetHeadlessScale(1.0);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&target, W, H));
  target.SelectObject(&bitmap);
  run.view->OnDraw(&target);
  const BitmapPixels picture = PixelsOf(bitmap);
  ASSERT_EQ(picture.width, pw);
  ASSERT_EQ(picture.height, ph);

  // Three corners of the page's picture, each from 8 dots outside it to
  // 1200 inside, at the printer's resolution: the picture one dot per
  // pixel, white around it.
  const int margin = 8;
  // Each checked square is at most 1200 dots and never larger than the picture.
  const int side = std::min({1200, pw, ph});
  const int dpi = AfxGetPrinter().resolution();
  // The picture is row-major with a stride of pw. Alpha is forced opaque so it matches the RGB32
  // pixels read from the PDF.
  auto pictureAt = [&](int x, int y) -> QRgb {
    return picture.bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(pw) + static_cast<std::size_t>(x)] |
           0xFF000000u;
  };
  QImage bottomLeft;
  // The top-left corner, the bottom-left and the bottom-right. Each square is side + margin wide
  // and reaches 8 dots past the picture's edge on the outer sides.
  for (const QPoint& corner : {QPoint(-margin, -margin), QPoint(-margin, ph - side), QPoint(pw - side, ph - side)}) {
    SCOPED_TRACE(std::to_string(corner.x()) + ", " + std::to_string(corner.y()));
    const QRect dots(corner.x(), corner.y(), side + margin, side + margin);
    // The PDF is rendered from the paper's corner, while the picture starts where the printable
    // area does.
    const QImage page = RenderPdfArea(run.sandbox.pdf, dots.translated(area.topLeft()), dpi);
    ASSERT_EQ(page.size(), dots.size());
    long differing = 0;
    long marked = 0;  // non-white pixels around the picture
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const int px = x + dots.x(), py = y + dots.y();
        if (px >= 0 && px < pw && py >= 0 && py < ph)
          differing += page.pixel(x, y) != pictureAt(px, py);
        else
          marked += page.pixel(x, y) != qRgb(255, 255, 255);
      }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(marked, 0);
    // The bottom-left square is kept for the label check below.
    if (corner == QPoint(-margin, ph - side)) bottomLeft = page;
  }

  // The first time label, "0:00" at the bottom left, is readable: its ink
  // (the labels' grey and its antialiased edges) stands at least 1.5 mm
  // tall, on a line of text r x 16 pixels high.
  int top = INT_MAX, bottom = -1;
  // This searches the picture's bottom 22·r rows; rows from side onward are the white margin
  // below. It also takes the left 40·r columns, of which the first 8 are margin.
  for (int y = side - static_cast<int>(22 * r); y < side; ++y)
    for (int x = 0; x < static_cast<int>(40 * r) && x < bottomLeft.width(); ++x) {
      const QRgb c = bottomLeft.pixel(x, y);
      // Grey means equal channels darker than 190, so the white paper is never counted.
      if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 190) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(bottom, top);
  // The ink's height in millimetres is dots × 25.4 / dpi. For example, 60 dots at 600 dpi is 2.54
  // mm.
  const double inkMm = (bottom - top + 1) * 25.4 / dpi;
  EXPECT_GE(inkMm, 1.5) << (bottom - top + 1) << " dots at " << dpi << " dpi";
  // The ink is expected to be about 10 of the line's 16 pixels, scaled by r, within 2·r.
  EXPECT_NEAR(bottom - top + 1, 10 * r, 2 * r);
  EXPECT_GE(16 * r * 25.4 / dpi, 2.0);
}

TEST(Print, PrintCommandAsksFirstAndCancelEndsTheJob) {
  HookRun run;
  ASSERT_NE(run.view, nullptr);
  // This is the answer for the print dialog the command shows.
  run.seam.seam.AnswerCode(IDCANCEL);
  run.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  ASSERT_EQ(run.seam.seam.shown.size(), 1u);
  EXPECT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::PrintDialog);
  // A refused preparation ends the job before begin, so no PDF is written.
  EXPECT_EQ(run.view->calls, std::vector<std::string>({"prepare refused"}));
  EXPECT_EQ(AfxGetLastPrintOutcome(), AfxPrintOutcome::Cancelled);
  EXPECT_FALSE(QFile::exists(Q(run.sandbox.pdf)));

  // Cleared so the second job's sequence is compared on its own.
  run.view->calls.clear();
  run.seam.seam.AnswerCode(IDOK);
  run.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  EXPECT_EQ(run.view->calls, With("prepare", kOnePageJob));
  EXPECT_EQ(PdfPageCount(run.sandbox.pdf), 1);
}

TEST(Print, MenuKeyAndToolbarReachThePrintDialogAndPrintSetupItsOwn) {
  Sandbox sandbox;
  Started run;
  // Menu, toolbar and Ctrl+P sent to the view's widget. The seam is cleared and armed with Cancel
  // before each route, so every route must show exactly one print dialog and nothing prints.
  const std::function<void()> ways[] = {
      [&run] { run.MenuAction(ID_FILE_PRINT)->trigger(); },
      [&run] { run.ToolAction(ID_FILE_PRINT)->trigger(); },
      [&run] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
        QApplication::sendEvent(run.View()->GetWidget(), &key);
      },
  };
  for (const auto& way : ways) {
    run.seam.seam.Clear();
    run.seam.seam.AnswerCode(IDCANCEL);
    way();
    ASSERT_EQ(run.seam.seam.shown.size(), 1u);
    EXPECT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::PrintDialog);
  }
  run.seam.seam.Clear();
  run.MenuAction(ID_FILE_PRINT_SETUP)->trigger();
  ASSERT_EQ(run.seam.seam.shown.size(), 1u);
  EXPECT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::PrintSetup);
  // OpenFileMenu emits aboutToShow, so the update handlers have set each item's state before
  // isEnabled is read.
  for (UINT id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP}) {
    run.OpenFileMenu();
    EXPECT_TRUE(run.MenuAction(id)->isEnabled()) << id;
  }
}

TEST(Preview, DrawsOnePageWithTheHooksAndItsPrintButtonPrints) {
  HookRun run;
  ASSERT_NE(run.view, nullptr);
  // The two answers go to the dialogs in the order they appear: first the preview, then the print
  // dialog its Print button opens.
  run.seam.seam.AnswerCode(static_cast<int>(ID_FILE_PRINT));  // the preview's Print button
  run.seam.seam.AnswerCode(IDOK);                             // then the print dialog
  run.frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  ASSERT_EQ(run.seam.seam.shown.size(), 2u);
  EXPECT_EQ(run.seam.seam.shown[0].kind, ScriptedSeam::Kind::PrintPreview);
  EXPECT_EQ(run.seam.seam.shown[0].preview.numPages, 1);
  EXPECT_EQ(run.seam.seam.shown[1].kind, ScriptedSeam::Kind::PrintDialog);
  // The preview prepares once. Its Print button then runs a full job that prepares again before
  // the one page.
  EXPECT_EQ(run.view->calls, With("prepare preview", With("prepare", kOnePageJob)));

  // What the window shows: the pages the preview request draws.
  run.view->calls.clear();
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  std::unique_ptr<CDC> dc = MakePainterDC(painter, 96);
  int newPages = 0;
  // Each draw reruns the hooks for the one page. The callback counts requests for a further page,
  // and a one-page job makes none.
  run.seam.seam.shown[0].preview.drawPages(dc.get(), CSize(400, 300), [&newPages] { ++newPages; });
  EXPECT_EQ(newPages, 0);
  EXPECT_EQ(run.view->calls, kOnePageJob);
  EXPECT_EQ(run.view->lastRectDraw, CRect(0, 0, 400, 300));
}

// The real preview window: one page, the page-count switch is the setting
// the profile keeps.
TEST(Preview, WindowShowsOnePageAndItsTwoPageChoiceIsKept) {
  // The sandbox outlives both runs, so the second run reads the profile the first one wrote.
  Sandbox sandbox;
  {
    Started run;
    AfxInstallQtSeam();
    int pageCount = -1;
    bool facing = false;
    // The timer fires inside the preview's modal loop, because the trigger below returns only
    // after the window closes. updatePreview makes the pages before pageCount is read.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      if (preview) {
        preview->updatePreview();
        pageCount = preview->pageCount();
      }
      // The pages action switches the widget to facing pages, two at a time.
      if (QAction* pages = dialog->findChild<QAction*>(QStringLiteral("previewPages"))) pages->trigger();
      if (preview) facing = preview->viewMode() == QPrintPreviewWidget::FacingPagesView;
      if (QAction* close = dialog->findChild<QAction*>(QStringLiteral("previewClose"))) close->trigger();
    });
    run.MenuAction(ID_FILE_PRINT_PREVIEW)->trigger();
    EXPECT_EQ(pageCount, 1);
    EXPECT_TRUE(facing);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(run.app.m_nNumPreviewPages, 2);
    EXPECT_FALSE(QFile::exists(Q(sandbox.pdf)));  // a preview prints nothing
    EXPECT_EQ(run.Finish(), 0);
  }
  // The first run has finished and been destroyed by now, so this reads what it left in the
  // profile.
  EXPECT_EQ(sandbox.Profile()->value(QStringLiteral("Settings/PreviewPages")).toInt(), 2);
  // The next run opens the preview with two pages.
  Started next;
  EXPECT_EQ(next.app.m_nNumPreviewPages, 2);
  // This run has no Qt seam installed, so the scripted seam records the request, including its
  // page count.
  next.Command(ID_FILE_PRINT_PREVIEW);
  ASSERT_EQ(next.seam.seam.shown.size(), 1u);
  EXPECT_EQ(next.seam.seam.shown[0].preview.numPages, 2);
}

}  // namespace
