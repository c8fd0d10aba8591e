#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/core/command_runner.h"
#include "platform/core/cstring.h"
#include "platform/core/filedialog.h"
#include "platform/core/message_box.h"
#include "platform/core/seam.h"

namespace {

TEST(CStringFormat, ConversionsTheProgramUses) {
  struct Row {
    CString got;
    const wchar_t* expected;
  };
  auto fmt = [](const wchar_t* f, auto... args) {
    CString s;
    s.Format(f, args...);
    return s;
  };
  const Row rows[] = {
      {fmt(L"%d:%02d", 1, 5), L"1:05"},
      {fmt(L"%d:%02d", 60, 0), L"60:00"},
      {fmt(L"%.1f", 0.25), L"0.2"},  // exact half rounds to even
      {fmt(L"%.1f", -0.75), L"-0.8"},
      {fmt(L"%.1f", 0.5), L"0.5"},
      {fmt(L"%.2f", 2.5), L"2.50"},
      {fmt(L"%.2f", 0.125), L"0.12"},
      {fmt(L"%dHz", -1), L"-1Hz"},
      {fmt(L"已加载: %s声道, %dHz, %.2f秒", L"立体", 44100, 1.0), L"已加载: 立体声道, 44100Hz, 1.00秒"},
      {fmt(L"%hs|%5s|%-3d|%%", "ab", L"x", 7), L"ab|    x|7  |%"},
      {fmt(L"%c%c", L'中', L'A'), L"中A"},
      {fmt(L"%*d", 4, 42), L"  42"},
      {fmt(L"%x %u", 255u, 4294967295u), L"ff 4294967295"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got.str(), std::wstring(r.expected));
}

TEST(CStringFormat, IgnoresTheUserNumericLocale) {
  // Qt programs adopt the environment's locale; a decimal comma must not
  // leak into the labels or the messages.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  CString s;
  s.Format(L"%.2f", 2.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(s.str(), L"2.50");
}

TEST(CStringUtf8, RoundTripsChineseAndKeepsEachBrokenByte) {
  CString s(L"请打开WAV文件 (Ctrl+O)");
  EXPECT_EQ(CString::FromUtf8(s.ToUtf8()).str(), s.str());
  // Bytes that are not well-formed UTF-8 are kept one code each and come
  // back as the same bytes: a file name from an older system still names
  // its file.
  struct Row {
    std::string bytes;
    std::wstring text;
  };
  const Row rows[] = {
      {"a\xE4\xB8", L"a\xDCE4\xDCB8"},                   // a sequence cut short
      {"\xFF" "b", L"\xDCFF" L"b"},                         // a byte no sequence starts with
      {"lat\xE9in.wav", L"lat\xDCE9in.wav"},                // Latin-1
      {"\xC0\xAF", L"\xDCC0\xDCAF"},                        // an overlong "/"
      {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},              // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},    // past U+10FFFF
      {"\x80\xC3\xA9", L"\xDC80\xE9"},                     // a stray continuation, then "é"
      {"\xF0\x9F\x8E\xB5", L"\x1F3B5"},                     // four bytes, well-formed
  };
  for (const Row& r : rows) {
    const CString decoded = CString::FromUtf8(r.bytes);
    EXPECT_EQ(decoded.str(), r.text) << r.bytes;
    EXPECT_EQ(decoded.ToUtf8(), r.bytes) << r.bytes;
  }
  // Codes that stand for no byte and no character still give UTF-8.
  EXPECT_EQ(CString(std::wstring(L"\xD800" L"x")).ToUtf8(), "\xEF\xBF\xBDx");
}

TEST(MessageBox, CaptionIsTheAppTitleAndMbOkGetsTheWarningIcon) {
  ScopedScriptedSeam scripted;
  AfxMessageBox(L"hello", MB_OK);
  AfxMessageBox(L"ask", MB_OK | MB_ICONQUESTION);
  ASSERT_EQ(scripted.seam.shown.size(), 2u);
  EXPECT_EQ(scripted.seam.shown[0].caption.str(), L"Tessival");
  EXPECT_EQ(scripted.seam.shown[0].text.str(), L"hello");
  EXPECT_EQ(scripted.seam.shown[0].type, MB_ICONEXCLAMATION);
  EXPECT_EQ(scripted.seam.shown[1].type, MB_ICONQUESTION);
}

TEST(MessageBox, OutOfMemoryLeavingAHandlerIsReportedAndTheProgramRunsOn) {
  ScopedScriptedSeam scripted;
  bool ran = AfxRunCommandHandler([] { throw std::bad_alloc(); });
  EXPECT_FALSE(ran);
  ASSERT_EQ(scripted.seam.MessageTexts().size(), 1u);
  EXPECT_EQ(scripted.seam.MessageTexts()[0].str(), L"Out of memory.");
  EXPECT_TRUE(scripted.seam.shown[0].type & MB_SYSTEMMODAL);
  EXPECT_TRUE(AfxRunCommandHandler([] {}));
}

// A run that nobody watches: each box is a report on the stream, answered
// as its close box answers it, and nothing else waits either.
TEST(MessageBox, UnattendedRunsReportOnTheStreamAndAnswerAsTheCloseBoxDoes) {
  struct Row {
    UINT type;
    int answer;
  };
  const Row rows[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONQUESTION | MB_SYSTEMMODAL, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {0x0003 /* yes, no, cancel */, IDCANCEL},
      {0x0005 /* retry, cancel */, IDCANCEL},
  };
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  UnattendedSeam unattended("tessival", out);
  DialogSeam* previous = AfxSetSeam(&unattended);
  for (const Row& row : rows) EXPECT_EQ(AfxMessageBox(L"Out of memory.", row.type), row.answer) << row.type;
  AfxMessageBox(L"无法打开\nsecond line", MB_OK);
  CString path;
  FileDialogRequest request;
  EXPECT_EQ(AfxGetSeam().FileDialog(request, path), IDCANCEL);
  EXPECT_EQ(AfxGetSeam().TrackPopupMenu({MenuItemRecord{57601, L"Open", false, false}}, CPoint(0, 0), 0), 0u);
  EXPECT_EQ(AfxGetSeam().PrintDialog(false), IDCANCEL);
  EXPECT_EQ(AfxGetSeam().ModalDialog(ModalDialogRequest{}), IDCANCEL);
  AfxSetSeam(previous);

  std::string expected;
  for (std::size_t i = 0; i < std::size(rows); ++i) expected += "tessival: Out of memory.\n";
  expected += "tessival: \xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80\nsecond line\n";
  std::rewind(out);
  std::string written;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) written += static_cast<char>(c);
  std::fclose(out);
  EXPECT_EQ(written, expected);
}

TEST(FileDialog, FilterSplitsIntoTwoEntriesAndAnswersComeFromTheQueue) {
  ScopedScriptedSeam scripted;
  CFileDialog dlg(TRUE, L"wav", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                  L"WAV Files (*.wav)|*.wav|All Files (*.*)|*.*||");
  const auto& filters = dlg.Request().filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].first.str(), L"WAV Files (*.wav)");
  EXPECT_EQ(filters[0].second.str(), L"*.wav");
  EXPECT_EQ(filters[1].first.str(), L"All Files (*.*)");
  EXPECT_EQ(dlg.Request().flags, 0x1004u);

  EXPECT_EQ(dlg.DoModal(), IDCANCEL);  // nothing queued: cancelled
  scripted.seam.AnswerPath(L"/nonexistent-dir/take1");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName().str(), L"/nonexistent-dir/take1.wav");  // typed without extension
  scripted.seam.AnswerPath(L"/nonexistent-dir/take2.WAV");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName().str(), L"/nonexistent-dir/take2.WAV");
}

TEST(FileDialog, StartsInTheFolderOfTheLastFileOpened) {
  ScopedScriptedSeam scripted;
  const auto openDialog = [] {
    return CFileDialog(TRUE, L"wav", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, L"All Files (*.*)|*.*||");
  };
  AfxRememberFileFolder(L"/music/old/first.wav");
  struct Step {
    BOOL open;            // an open dialog, else a save dialog
    const wchar_t* answer;  // nullptr: cancelled
    const wchar_t* nextFolder;
  };
  const Step steps[] = {
      {TRUE, L"/music/live/take.wav", L"/music/live"},
      {TRUE, nullptr, L"/music/live"},                  // cancelling keeps it
      {FALSE, L"/elsewhere/saved.wav", L"/music/live"},  // a save opens nothing
      {TRUE, L"/music/studio/mix", L"/music/studio"},    // the extension added
      {TRUE, L"/root.wav", L"/"},
  };
  for (const Step& step : steps) {
    CFileDialog dlg = step.open ? openDialog() : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, L"All Files (*.*)|*.*||");
    if (step.answer) scripted.seam.AnswerPath(step.answer);
    dlg.DoModal();
    EXPECT_EQ(openDialog().Request().initialDir.str(), step.nextFolder) << (step.answer ? CString(step.answer).ToUtf8() : "cancel");
  }
  // What the dialog was asked to show: the folder as it was when it opened.
  ASSERT_FALSE(scripted.seam.shown.empty());
  EXPECT_EQ(scripted.seam.shown.back().file.initialDir.str(), L"/music/studio");
  // A name without a folder leaves it.
  AfxRememberFileFolder(L"loose.wav");
  EXPECT_EQ(AfxGetFileDialogFolder().str(), L"/");
}

}  // namespace
