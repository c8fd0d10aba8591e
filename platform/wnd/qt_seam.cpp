// The seam's real dialogs: Qt message boxes, file dialogs and popup menus.

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "platform/core/filedialog.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/winapp.h"

namespace {

constexpr UINT kMbTypeMask = 0x000F;
constexpr UINT kMbYesNoCancel = 0x0003;
constexpr UINT kMbRetryCancel = 0x0005;
constexpr int kIdRetry = 4;

QWidget* dialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  CWnd* main = AfxGetMainWnd();
  return main ? main->GetWidget() : nullptr;
}

class QtSeam : public DialogSeam {
 public:
  int MessageBox(const CString& caption, const CString& text, UINT type) override {
    QMessageBox box(dialogParent());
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
    QFileDialog dialog(dialogParent());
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
    // The layer adds the default extension itself (CFileDialog::DoModal).
    if (!request.fileName.IsEmpty()) dialog.selectFile(AfxQString(request.fileName));
    if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    pathOut = AfxFromQString(dialog.selectedFiles().front());
    return IDOK;
  }

  UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT /*flags*/) override {
    QMenu menu(dialogParent());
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
    qFatal("The print%s dialog is not built yet", printSetupOnly ? " setup" : "");
  }

  int ModalDialog(const ModalDialogRequest& request) override {
    qFatal("Modal dialog %u is not built yet", request.templateId);
  }
};

}  // namespace

void AfxInstallQtSeam() {
  static QtSeam seam;
  AfxSetSeam(&seam);
}
