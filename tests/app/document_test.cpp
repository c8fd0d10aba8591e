// The document commands with the program's empty document: a save never
// touches an existing file; opening a file as a document takes its name.

#include <sys/stat.h>

#include "tests/app/app_fixture.h"

namespace {

using fixture::MakeWav;
using fixture::TempDir;
using fixture::Wide;

std::vector<char> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AppTest, SavingOverAWavFileLeavesItByteForByte) {
  TempDir dir;
  const std::vector<char> bytes = MakeWav(2, 44100, {1, -1, 300, -300, 32767, -32768});
  auto wav = dir.Write("keep.wav", bytes);
  struct stat before {};
  ASSERT_EQ(::stat(wav.c_str(), &before), 0);

  for (UINT command : {ID_FILE_SAVE, ID_FILE_SAVE_AS}) {
    seam.seam.Clear();
    seam.seam.AnswerPath(Wide(wav));
    Command(command);
    // The save dialog offers only "All Files (*.*)" and adds no extension.
    ASSERT_EQ(seam.seam.shown.size(), 1u) << command;
    const FileDialogRequest& request = seam.seam.shown[0].file;
    EXPECT_FALSE(request.openFileDialog);
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].first, CString(L"All Files (*.*)"));
    EXPECT_TRUE(request.defaultExt.IsEmpty());
    EXPECT_EQ(Caption(), CString(L"keep.wav - Tessival"));
  }
  // Save again now that the document has a path: no dialog either.
  seam.seam.Clear();
  Command(ID_FILE_SAVE);
  EXPECT_TRUE(seam.seam.shown.empty());

  EXPECT_EQ(app.recentFiles, std::vector<CString>({Wide(wav), Wide(wav), Wide(wav)}));
  EXPECT_EQ(ReadAll(wav), bytes);
  struct stat after {};
  ASSERT_EQ(::stat(wav.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(AppTest, OpeningAFileAsDocumentTakesItsNameAndLeavesTheView) {
  TempDir dir;
  auto shown = dir.Write("shown.wav", MakeWav(1, 8000, {5, 6, 7, 8}));
  auto other = dir.Write("other file.txt", {'x'});
  ASSERT_TRUE(view->LoadWavFile(Wide(shown)));
  const int repaints = view->InvalidateCount();

  ASSERT_NE(app.OpenDocumentFile(Wide(other)), nullptr);
  EXPECT_EQ(Caption(), CString(L"other file.txt - Tessival"));
  EXPECT_EQ(app.recentFiles, std::vector<CString>({Wide(other)}));
  EXPECT_EQ(view->m_audioData.size(), 4u);
  EXPECT_GT(view->InvalidateCount(), repaints);  // the initial update repaints

  // A file that cannot be opened is reported and changes nothing.
  seam.seam.Clear();
  EXPECT_EQ(app.OpenDocumentFile(Wide(dir.path() / "missing.wav")), nullptr);
  EXPECT_EQ(seam.seam.MessageTexts().size(), 1u);
  EXPECT_EQ(Caption(), CString(L"other file.txt - Tessival"));
  EXPECT_EQ(app.recentFiles.size(), 1u);
  EXPECT_EQ(app.m_pMainWnd, frame);
}

}  // namespace
