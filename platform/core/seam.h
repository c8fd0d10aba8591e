#pragma once
// Everything that waits for a person goes through one seam: message boxes,
// the open and save file dialogs, popup-menu tracking, the print, print
// setup and preview dialogs and modal dialogs such as the About box.
//
// The normal implementation shows real Qt dialogs (the window layer). The
// scripted one records what would have been shown and answers from a queue,
// so no test ever blocks in a modal loop.

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

// What an open or save dialog is asked to show.
struct FileDialogRequest {
  BOOL openFileDialog = TRUE;  // FALSE: a save dialog
  CString defaultExt;          // without the dot; appended to a typed name without an extension
  CString fileName;            // initial file name
  CString initialDir;          // folder the dialog starts in; empty: the toolkit's choice
  DWORD flags = 0;             // OFN_ flags
  // The filter string split into (description, patterns) pairs:
  // "WAV Files (*.wav)|*.wav|All Files (*.*)|*.*||" gives two.
  std::vector<std::pair<CString, CString>> filters;
  CString title;
};

// One entry of a popup menu as tracked.
struct MenuItemRecord {
  UINT id = 0;
  CString text;
  bool separator = false;
  bool grayed = false;
};

// A print preview: the window shows the pages that drawPages draws on its
// surface, one or two side by side (numPages, when it opens). drawPages
// draws every page in turn on pDC, a page of pageSize device units, and
// calls newPage between two pages; it runs again whenever the window needs
// the pages anew.
class CDC;
struct PrintPreviewRequest {
  CString title;
  int numPages = 1;
  CSize picture;  // the view's picture in logical pixels: the page scales it to fit
  std::function<void(CDC* pDC, CSize pageSize, const std::function<void()>& newPage)> drawPages;
};

// A request to run a modal dialog that the layer builds from a template.
struct ModalDialogRequest {
  UINT templateId = 0;
  CString caption;
  std::vector<CString> texts;  // the static texts, in template order
};

class DialogSeam {
 public:
  virtual ~DialogSeam() = default;
  // Shows a message box; returns the button pressed (IDOK for an MB_OK box).
  virtual int MessageBox(const CString& caption, const CString& text, UINT type) = 0;
  // Runs an open or save dialog; IDOK with the full path, or IDCANCEL.
  virtual int FileDialog(const FileDialogRequest& request, CString& pathOut) = 0;
  // Tracks a popup menu at a screen point; the chosen id, or 0 when dismissed.
  virtual UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT flags) = 0;
  // Print dialog (or its stand-in); IDOK goes on with the job, IDCANCEL ends it.
  virtual int PrintDialog(bool printSetupOnly) = 0;
  // A modal dialog from a template (the About box); the code that ended it.
  virtual int ModalDialog(const ModalDialogRequest& request) = 0;
  // Shows the preview until the user closes it. Returns 0 when closed, or
  // ID_FILE_PRINT when the user asked to print from it. numPagesOut is the
  // page count the window showed last (1 or 2).
  virtual UINT PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) = 0;
};

// The seam in force. Starts as the scripted seam (headless); the window
// layer installs the Qt seam when the program runs for real.
DialogSeam& AfxGetSeam();
// Installs a seam (nullptr restores the default scripted one); the caller
// keeps ownership. Returns the previous one.
DialogSeam* AfxSetSeam(DialogSeam* seam);

// Records what would have been shown and answers from a queue.
class ScriptedSeam : public DialogSeam {
 public:
  enum class Kind { MessageBox, FileDialog, PopupMenu, PrintDialog, PrintSetup, ModalDialog, PrintPreview };
  struct Shown {
    Kind kind;
    CString caption;
    CString text;
    UINT type = 0;
    FileDialogRequest file;
    std::vector<MenuItemRecord> menu;
    CPoint point;
    ModalDialogRequest dialog;
    PrintPreviewRequest preview;
  };
  struct Answer {
    int code = IDOK;  // IDOK/IDCANCEL, a button, or a menu id
    CString path;     // for file dialogs
  };

  std::vector<Shown> shown;
  std::deque<Answer> answers;

  // Queues answers, consumed first in first out by whatever is shown next.
  void AnswerPath(const CString& path) { answers.push_back({IDOK, path}); }
  void AnswerCode(int code) { answers.push_back({code, CString()}); }

  // Texts of every message box shown so far, in order.
  std::vector<CString> MessageTexts() const;
  void Clear() {
    shown.clear();
    answers.clear();
  }

  int MessageBox(const CString& caption, const CString& text, UINT type) override;
  int FileDialog(const FileDialogRequest& request, CString& pathOut) override;
  UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT flags) override;
  int PrintDialog(bool printSetupOnly) override;
  int ModalDialog(const ModalDialogRequest& request) override;
  // Answers with a code (0 or ID_FILE_PRINT) and leaves the page count as
  // it was asked.
  UINT PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) override;

  // Runs while a box is "up", as the real modal loop keeps painting.
  std::function<void()> whileShown;

 private:
  bool pop(Answer& a);
};

// For a run that nobody watches (a print started from the command line):
// nothing waits for a person. A message box's text goes to the stream as
// one report (AfxWriteReport) and the box is answered as its close box
// would answer it: Cancel where it has one, No for Yes/No, else OK. Every
// other dialog is cancelled and a popup menu is dismissed.
class UnattendedSeam : public DialogSeam {
 public:
  // program: the name the reports begin with ("tessival").
  UnattendedSeam(std::string program, std::FILE* out) : m_program(std::move(program)), m_out(out) {}

  int MessageBox(const CString& caption, const CString& text, UINT type) override;
  int FileDialog(const FileDialogRequest& request, CString& pathOut) override;
  UINT TrackPopupMenu(const std::vector<MenuItemRecord>& items, CPoint screenPoint, UINT flags) override;
  int PrintDialog(bool printSetupOnly) override;
  int ModalDialog(const ModalDialogRequest& request) override;
  UINT PrintPreview(const PrintPreviewRequest& request, int& numPagesOut) override;

 private:
  std::string m_program;
  std::FILE* m_out;
};

// Writes a message as a command-line program reports: "PROGRAM: TEXT" and
// a newline, in UTF-8; a text of several lines keeps its line breaks.
void AfxWriteReport(std::FILE* out, const std::string& program, const CString& text);

// Installs a scripted seam for the lifetime of the object.
class ScopedScriptedSeam {
 public:
  ScopedScriptedSeam() : m_previous(AfxSetSeam(&seam)) {}
  ~ScopedScriptedSeam() { AfxSetSeam(m_previous); }
  ScopedScriptedSeam(const ScopedScriptedSeam&) = delete;
  ScopedScriptedSeam& operator=(const ScopedScriptedSeam&) = delete;
  ScriptedSeam seam;

 private:
  DialogSeam* m_previous;
};
