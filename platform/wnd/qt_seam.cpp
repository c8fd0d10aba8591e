// The seam's real dialogs: Qt message boxes, file dialogs, popup menus,
// the print, print-setup and preview windows, and dialogs from templates.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <new>

#include "platform/core/exceptions.h"
#include "platform/core/filedialog.h"
#include "platform/core/ids.h"
#include "platform/core/seam.h"
#include "platform/wnd/dialog.h"
#include "platform/gdi/text.h"
#include "platform/wnd/painter_dc.h"
#include "platform/wnd/print_internal.h"
#include "platform/wnd/print_port.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"
#include "platform/wnd/winapp.h"

namespace {

constexpr UINT kMbTypeMask = 0x000F;
constexpr UINT kMbYesNoCancel = 0x0003;
constexpr UINT kMbRetryCancel = 0x0005;
constexpr int kIdRetry = 4;

// A window shown a moment ago may not have been placed by the window
// manager yet: until it is on the screen its position is where it was
// asked to be (0,0 for a main window), and a dialog centred over it would
// be centred there. Waits for the window to be exposed, at most a second.
// The events handled meanwhile may close the window: the wait ends then.
void AwaitPlacement(QWidget* widget) {
  QPointer<QWindow> window = widget ? widget->window()->windowHandle() : nullptr;
  if (!window || !widget->isVisible() || window->isExposed()) return;
  QElapsedTimer waited;
  waited.start();
  while (window && window->isVisible() && !window->isExposed() && waited.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (window && !window->isExposed()) QThread::msleep(5);
  }
}

QWidget* DialogParent() {
  // A window on its way out (hidden, deleted later) would take the dialog
  // with it.
  QWidget* parent = QApplication::activeWindow();
  if (!parent || !parent->isVisible()) {
    CWnd* main = AfxGetMainWnd();
    parent = main ? main->GetWidget() : nullptr;
  }
  QPointer<QWidget> placed = parent;
  AwaitPlacement(parent);
  return placed.data();
}

// A modal loop or a popup menu starts with nobody holding the pointer, as
// the platform takes the capture away from a window when a dialog disables
// its owner. Otherwise a drag in progress in the view keeps every click for
// itself: the dialog could not be clicked, and the first click after it
// would still go to the view. The drag's own state is the window's
// business; it never hears of its release.
void ReleasePointer() {
  if (CWnd::GetCapture()) ReleaseCapture();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

}  // namespace

void AfxConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setAcceptMode(request.openFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.openFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.title.IsEmpty()) dialog.setWindowTitle(AfxQString(request.title));
  else dialog.setWindowTitle(request.openFileDialog ? QStringLiteral("Open") : QStringLiteral("Save As"));
  // Each filter shows its description as written ("All Files (*.*)") and
  // matches with its patterns in Qt's form: ";" separates, and "*.*"
  // means every file, with or without a dot, as it does on Windows.
  QStringList filters;
  for (const auto& [description, patterns] : request.filters) {
    QString p = AfxQString(patterns);
    p.replace(QLatin1Char(';'), QLatin1Char(' '));
    p.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    filters << AfxQString(description) + QStringLiteral(" (") + p + QStringLiteral(")");
  }
  if (!filters.isEmpty()) {
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
  }
  // A typed name without an extension gets the default one before the
  // open dialog checks that the file exists: "song" opens "song.wav".
  if (!request.defaultExt.IsEmpty()) dialog.setDefaultSuffix(AfxQString(request.defaultExt));
  // The folder of the last file opened, unless an initial name says more.
  if (!request.initialDir.IsEmpty()) dialog.setDirectory(AfxQString(request.initialDir));
  if (!request.fileName.IsEmpty()) dialog.selectFile(AfxQString(request.fileName));
  if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
}

namespace {

class QtSeam : public DialogSeam {
 public:
  int MessageBox(const CString& caption, const CString& text, UINT type) override {
    ReleasePointer();
    QMessageBox box(DialogParent());
    box.setWindowTitle(AfxQString(caption));
    box.setText(AfxQString(text));
    switch (type & MB_ICONMASK) {
      case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
      default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Button {
      QMessageBox::StandardButton button;
      int id;
    };
    std::vector<Button> buttons;
    switch (type & kMbTypeMask) {
      case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case kMbYesNoCancel:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case kMbRetryCancel: buttons = {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, IDCANCEL}}; break;
      default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Button& b : buttons) box.addButton(b.button);
    box.setDefaultButton(buttons.front().button);
    if (type & MB_SYSTEMMODAL) box.setWindowModality(Qt::ApplicationModal);
    // A title and a close box: without the customise hint the window
    // manager adds its own minimise and maximise buttons. Set after the
    // modality, which drops that hint.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Button& b : buttons)
      if (clicked == box.button(b.button)) return b.id;
    // Escape or the close box: Cancel where there is one, else the only button.
    for (const Button& b : buttons)
      if (b.id == IDCANCEL) return IDCANCEL;
    return buttons.size() == 1 ? buttons.front().id : IDCANCEL;
  }

  int FileDialog(const FileDialogRequest& request, CString& pathOut) override {
    ReleasePointer();
    QFileDialog dialog(DialogParent());
    AfxConfigureFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    pathOut = AfxFromQtPath(dialog.selectedFiles().front());
    return IDOK;
  }

  UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT /*flags*/) override {
    ReleasePointer();
    QMenu menu(DialogParent());
    for (const MenuItemRecord& item : items) {
      if (item.separator) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(AfxQString(item.text));
      action->setData(item.id);
      action->setEnabled(!item.grayed);
    }
    // Either button chooses; the chosen id comes back, nothing is sent.
    QAction* chosen = menu.exec(QPoint(screenPoint.x, screenPoint.y));
    return chosen ? chosen->data().toUInt() : 0;
  }

  int PrintDialog(bool printSetupOnly) override {
    ReleasePointer();
    QPrinter& printer = AfxGetPrinter();
    if (printSetupOnly) {
      QPageSetupDialog dialog(&printer, DialogParent());
      return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    QPrintDialog dialog(&printer, DialogParent());
    // Every job is one page: there is no range to choose.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    dialog.setMinMax(1, 1);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  }

  int ModalDialog(const ModalDialogRequest& request) override {
    const AfxDialogResource* res = AfxFindDialogResource(request.templateId);
    if (!res) return -1;
    ReleasePointer();
    QDialog dialog(DialogParent());
    AfxBuildDialog(dialog, *res);
    const int result = dialog.exec();
    return result == QDialog::Rejected ? IDCANCEL : result;
  }

  UINT PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) override {
    ReleasePointer();
    return AfxRunPrintPreview(request, numPagesOut, DialogParent());
  }
};

}  // namespace

AfxDialogUnits AfxDialogBaseUnits(const QFont& font) {
  // The average width of the 52 letters, rounded to whole pixels, and the
  // font's line height.
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QFont AfxDialogFont(const AfxDialogResource& res) {
  // "MS Shell Dlg" stands for the system's dialog font: here the desktop's
  // general font, at the template's point size.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const QString face = QString::fromWCharArray(res.typeface ? res.typeface : L"");
  if (!face.isEmpty() && !face.startsWith(QStringLiteral("MS Shell Dlg"))) font.setFamily(face);
  if (res.pointSize > 0) font.setPointSize(res.pointSize);
  if (res.weight > 0) font.setWeight(static_cast<QFont::Weight>(res.weight));
  font.setItalic(res.italic != 0);
  return font;
}

QRect AfxDialogUnitsToPixels(const AfxDialogUnits& units, int x, int y, int cx, int cy) {
  // Rounded to the nearest pixel, as the platform's conversion does.
  const auto across = [&units](int v) { return (v * units.baseX + 2) / 4; };
  const auto down = [&units](int v) { return (v * units.baseY + 4) / 8; };
  return QRect(across(x), down(y), across(cx), down(cy));
}

void AfxBuildDialog(QDialog& dialog, const AfxDialogResource& res) {
  dialog.setWindowTitle(QString::fromWCharArray(res.caption ? res.caption : L""));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  const QFont font = AfxDialogFont(res);
  dialog.setFont(font);
  const AfxDialogUnits units = AfxDialogBaseUnits(font);
  dialog.setFixedSize(AfxDialogUnitsToPixels(units, 0, 0, res.cx, res.cy).size());
  for (std::size_t i = 0; i < res.count; ++i) {
    const AfxDialogItemTemplate& item = res.items[i];
    const QRect box = AfxDialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
    const QString text = QString::fromWCharArray(item.text ? item.text : L"");
    const QString cls = QString::fromWCharArray(item.windowClass);
    QWidget* control = nullptr;
    if (cls == QStringLiteral("STATIC") && (item.style & SS_TYPEMASK) == SS_ICON) {
      // An icon control takes the icon's own size, 32 pixels square.
      auto* label = new QLabel(&dialog);
      label->setPixmap(AfxLoadIcon(item.iconId).pixmap(32, 32));
      label->setGeometry(QRect(box.topLeft(), QSize(32, 32)));
      control = label;
    } else if (cls == QStringLiteral("STATIC")) {
      auto* label = new QLabel(text, &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setGeometry(box);
      control = label;
    } else if (cls == QStringLiteral("BUTTON")) {
      auto* button = new QPushButton(text, &dialog);
      button->setGeometry(box);
      const bool isDefault = (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      button->setAutoDefault(isDefault);
      button->setDefault(isDefault);
      const int id = item.id;
      QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, id] {
        if (id == IDCANCEL) dialog.reject();
        else dialog.done(id);
      });
      if (isDefault) button->setFocus();
      control = button;
    } else {
      qFatal("Dialog %u: controls of class %s are not built yet", res.id, qPrintable(cls));
    }
    control->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    control->setVisible((item.style & WS_VISIBLE) != 0);
  }
}

UINT AfxRunPrintPreview(const PrintPreviewRequest& request, int& numPagesOut, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(AfxQString(request.title));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  if (parent) dialog.resize(parent->window()->size());
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(&dialog);
  auto* preview = new QPrintPreviewWidget(&AfxGetPrinter(), &dialog);
  layout->addWidget(bar);
  layout->addWidget(preview, 1);

  // Every render draws the pages anew; a page that fails to draw stays
  // blank, as a window's failed paint does.
  QObject::connect(preview, &QPrintPreviewWidget::paintRequested, &dialog, [&request](QPrinter* printer) {
    QPainter painter(printer);
    painter.setRenderHint(QPainter::LosslessImageRendering);
    try {
      const CSize page(printer->width(), printer->height());
      std::unique_ptr<CDC> dc =
          MakePrinterDC(painter, text::ScreenLogPixelsY(), AfxPrintScale(request.picture, page));
      request.drawPages(dc.get(), CSize(printer->width(), printer->height()), [printer] { printer->newPage(); });
    } catch (const std::bad_alloc&) {
    } catch (const CException&) {
    }
  });

  int pages = request.numPages == 2 ? 2 : 1;
  const auto ShowPages = [preview, &pages](int n) {
    pages = n;
    preview->setViewMode(n == 2 ? QPrintPreviewWidget::FacingPagesView : QPrintPreviewWidget::SinglePageView);
  };
  ShowPages(pages);

  QAction* print = bar->addAction(QStringLiteral("&Print..."));
  print->setObjectName(QStringLiteral("previewPrint"));
  QObject::connect(print, &QAction::triggered, &dialog, [&dialog] { dialog.done(static_cast<int>(ID_FILE_PRINT)); });
  QAction* pageCount = bar->addAction(pages == 2 ? QStringLiteral("&One Page") : QStringLiteral("&Two Page"));
  pageCount->setObjectName(QStringLiteral("previewPages"));
  QObject::connect(pageCount, &QAction::triggered, &dialog, [pageCount, &pages, ShowPages] {
    ShowPages(pages == 2 ? 1 : 2);
    pageCount->setText(pages == 2 ? QStringLiteral("&One Page") : QStringLiteral("&Two Page"));
  });
  QAction* zoomIn = bar->addAction(QStringLiteral("Zoom &In"));
  zoomIn->setObjectName(QStringLiteral("previewZoomIn"));
  QObject::connect(zoomIn, &QAction::triggered, preview, [preview] { preview->zoomIn(); });
  QAction* zoomOut = bar->addAction(QStringLiteral("Zoom &Out"));
  zoomOut->setObjectName(QStringLiteral("previewZoomOut"));
  QObject::connect(zoomOut, &QAction::triggered, preview, [preview] { preview->zoomOut(); });
  QAction* close = bar->addAction(QStringLiteral("&Close"));
  close->setObjectName(QStringLiteral("previewClose"));
  QObject::connect(close, &QAction::triggered, &dialog, [&dialog] { dialog.done(0); });

  const int result = dialog.exec();
  numPagesOut = pages;
  return result == static_cast<int>(ID_FILE_PRINT) ? ID_FILE_PRINT : 0;
}

void AfxInstallQtSeam() {
  static QtSeam seam;
  AfxSetSeam(&seam);
}
