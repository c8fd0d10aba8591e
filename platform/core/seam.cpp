/*
 * Chooses which seam answers dialogs and implements the two seams defined here. AfxGetSeam returns
 * the seam installed by AfxSetSeam, or a process-wide ScriptedSeam when none is installed.
 * ScriptedSeam records every dialog it is asked to show and answers from a queue filled
 * beforehand, using a default for each kind once the queue is empty. UnattendedSeam writes message
 * texts to a stream and declines every dialog.
 */
#include "platform/core/seam.h"

#include <utility>

namespace {

ScriptedSeam& defaultSeam() {
  static ScriptedSeam seam;
  return seam;
}

DialogSeam* g_seam = nullptr;

// The button sets of a message box without names of their own in types.h.
constexpr UINT kMbButtonsMask = 0x000F;
constexpr UINT kMbYesNoCancel = 0x0003;
constexpr UINT kMbRetryCancel = 0x0005;

}  // namespace

DialogSeam& AfxGetSeam() { return g_seam ? *g_seam : defaultSeam(); }

// Returns the seam it replaces, so a caller can restore it; passing nullptr goes back to the
// default ScriptedSeam.
DialogSeam* AfxSetSeam(DialogSeam* seam) {
  DialogSeam* previous = g_seam;
  g_seam = seam;
  return previous;
}

std::vector<CString> ScriptedSeam::MessageTexts() const {
  std::vector<CString> texts;
  for (const auto& s : shown)
    if (s.kind == Kind::MessageBox) texts.push_back(s.text);
  return texts;
}

// Answers are taken in order, one per dialog of any kind, so a script must list them in the order
// the dialogs appear.
bool ScriptedSeam::pop(Answer& a) {
  if (answers.empty()) return false;
  a = answers.front();
  answers.pop_front();
  return true;
}

// whileShown runs after the box is recorded and before its answer is taken, so it can inspect the
// record or queue answers. With no answer queued, the box returns IDOK.
int ScriptedSeam::MessageBox(const CString& caption, const CString& text, UINT type) {
  Shown s{};
  s.kind = Kind::MessageBox;
  s.caption = caption;
  s.text = text;
  s.type = type;
  shown.push_back(s);
  if (whileShown) whileShown();
  Answer a;
  if (pop(a)) return a.code;
  return IDOK;
}

int ScriptedSeam::FileDialog(const FileDialogRequest& request, CString& pathOut) {
  Shown s{};
  s.kind = Kind::FileDialog;
  s.file = request;
  shown.push_back(s);
  Answer a;
  // An empty queue cancels, and only an IDOK answer writes the scripted path.
  if (!pop(a)) return IDCANCEL;
  if (a.code == IDOK) pathOut = a.path;
  return a.code;
}

UINT ScriptedSeam::TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT /*flags*/) {
  Shown s{};
  s.kind = Kind::PopupMenu;
  s.menu = items;
  s.point = screenPoint;
  shown.push_back(s);
  Answer a;
  if (!pop(a)) return 0;
  return static_cast<UINT>(a.code);
}

int ScriptedSeam::PrintDialog(bool printSetupOnly) {
  Shown s{};
  s.kind = printSetupOnly ? Kind::PrintSetup : Kind::PrintDialog;
  shown.push_back(s);
  Answer a;
  if (!pop(a)) return IDOK;
  return a.code;
}

int ScriptedSeam::ModalDialog(const ModalDialogRequest& request) {
  Shown s{};
  s.kind = Kind::ModalDialog;
  s.dialog = request;
  s.caption = request.caption;
  shown.push_back(s);
  Answer a;
  if (!pop(a)) return IDOK;
  return a.code;
}

UINT ScriptedSeam::PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) {
  Shown s{};
  s.kind = Kind::PrintPreview;
  s.preview = request;
  s.caption = request.title;
  shown.push_back(s);
  // The requested page count is passed back whether or not an answer is queued.
  numPagesOut = request.numPages;
  Answer a;
  if (!pop(a)) return 0;
  return static_cast<UINT>(a.code);
}

// Writes "program: text" as one UTF-8 line and flushes it at once, so the line is out even if the
// process stops right after.
void AfxWriteReport(std::FILE* out, const std::string& program, const CString& text) {
  const std::string line = program + ": " + text.ToUtf8() + "\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

int UnattendedSeam::MessageBox(const CString& /*caption*/, const CString& text, UINT type) {
  AfxWriteReport(m_out, m_program, text);
  // The low four bits of type select the buttons, and the answer always declines: Cancel where the
  // set has one, No for Yes/No, otherwise OK.
  switch (type & kMbButtonsMask) {
    case MB_OKCANCEL:
    case kMbYesNoCancel:
    case kMbRetryCancel:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int UnattendedSeam::FileDialog(const FileDialogRequest& /*request*/, CString& /*pathOut*/) { return IDCANCEL; }

UINT UnattendedSeam::TrackPopupMenu(const std::vector<MenuItemRecord>& /*items*/, CPoint /*screenPoint*/,
                                    UINT /*flags*/) {
  return 0;
}

int UnattendedSeam::PrintDialog(bool /*printSetupOnly*/) { return IDCANCEL; }

int UnattendedSeam::ModalDialog(const ModalDialogRequest& /*request*/) { return IDCANCEL; }

UINT UnattendedSeam::PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) {
  numPagesOut = request.numPages;
  return 0;
}
