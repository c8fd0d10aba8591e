#include "platform/core/seam.h"

#include <new>
#include <unistd.h>

#include "platform/core/ids.h"
#include "platform/core/resources.h"

namespace {

ScriptedSeam& defaultSeam() {
  static ScriptedSeam seam;
  return seam;
}

DialogSeam* g_seam = nullptr;

CString& appTitleOverride() {
  static CString title;
  return title;
}

CString executableStem() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return CString(L"app");
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return CString::FromUtf8(name);
}

}  // namespace

DialogSeam& AfxGetSeam() { return g_seam ? *g_seam : defaultSeam(); }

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

bool ScriptedSeam::pop(Answer& a) {
  if (answers.empty()) return false;
  a = answers.front();
  answers.pop_front();
  return true;
}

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
  numPagesOut = request.numPages;
  Answer a;
  if (!pop(a)) return 0;
  return static_cast<UINT>(a.code);
}

CString AfxGetAppTitle() {
  if (!appTitleOverride().IsEmpty()) return appTitleOverride();
  if (const wchar_t* s = AfxFindString(AFX_IDS_APP_TITLE)) return CString(s);
  return executableStem();
}

void AfxSetAppTitle(const CString& title) { appTitleOverride() = title; }

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpId*/) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return AfxGetSeam().MessageBox(AfxGetAppTitle(), CString(text), type);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
  CString text;
  text.LoadString(idPrompt);
  return AfxMessageBox(text, type, helpId);
}

void AfxThrowMemoryException() { throw CMemoryException(); }
void AfxThrowResourceException() { throw CResourceException(); }

void AfxReportOutOfMemory() { AfxMessageBox(L"Out of memory.", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL); }

bool AfxRunCommandHandler(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const CMemoryException&) {
  }
  AfxReportOutOfMemory();
  return false;
}
