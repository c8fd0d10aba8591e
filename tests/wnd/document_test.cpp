// Saving a document never replaces a file: what a document stores goes only
// into a file that did not exist. Opening one takes only regular files and
// never waits on what it is given.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/wnd/winapp.h"
#include "tests/support/wav_fixture.h"

using fixture::TempDir;
using fixture::Wide;

namespace {

class StoringDoc : public CDocument {
 public:
  std::string bytes;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  }
};

std::vector<char> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocumentSave, StoredBytesGoOnlyToANewFile) {
  ScopedScriptedSeam seam;
  TempDir dir;
  const std::vector<char> original = {'R', 'I', 'F', 'F', 1, 2, 3};
  auto existing = dir.Write("existing.wav", original);
  auto fresh = dir.path() / "fresh.bin";

  StoringDoc doc;
  doc.bytes = "stored";
  // Into an existing file: refused and reported; the file stays as it was.
  EXPECT_FALSE(doc.DoSave(Wide(existing)));
  EXPECT_EQ(ReadAll(existing), original);
  EXPECT_EQ(seam.seam.MessageTexts().size(), 1u);
  EXPECT_TRUE(doc.GetPathName().IsEmpty());
  // Into a new file: written, and the document takes the path.
  EXPECT_TRUE(doc.DoSave(Wide(fresh)));
  EXPECT_EQ(ReadAll(fresh), std::vector<char>({'s', 't', 'o', 'r', 'e', 'd'}));
  EXPECT_EQ(doc.GetPathName(), Wide(fresh));
  EXPECT_EQ(doc.GetTitle(), CString(L"fresh.bin"));
}

TEST(DocumentSave, NothingStoredCreatesAndTouchesNothing) {
  ScopedScriptedSeam seam;
  TempDir dir;
  auto missing = dir.path() / "never.wav";
  StoringDoc doc;
  EXPECT_TRUE(doc.DoSave(Wide(missing)));
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(doc.GetTitle(), CString(L"never.wav"));
  EXPECT_TRUE(seam.seam.shown.empty());
}

// Each path is opened in a child process, which an alarm ends should the
// open wait: the parent sees the child killed instead of hanging itself.
TEST(DocumentOpen, AnythingButARegularFileFailsAtOnceAndIsReported) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir.path() / "folder.wav";
  std::filesystem::create_directory(folder);
  const auto regular = dir.Write("plain.wav", {'R', 'I', 'F', 'F'});
  struct Case {
    std::filesystem::path path;
    bool opens;
  };
  const Case cases[] = {{fifo, false}, {folder, false}, {"/dev/null", false}, {regular, true}};
  for (const Case& c : cases) {
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      ::alarm(20);
      ScopedScriptedSeam seam;
      CFile file;
      const bool fileOpened = file.Open(Wide(c.path), CFile::modeRead | CFile::shareDenyWrite);
      StoringDoc doc;
      const bool docOpened = doc.OnOpenDocument(Wide(c.path));
      // A failed open is reported once, naming the file.
      const bool reported = seam.seam.MessageTexts().size() == (c.opens ? 0u : 1u) &&
                            (c.opens || seam.seam.MessageTexts()[0].Find(Wide(c.path)) >= 0);
      ::_exit(fileOpened == c.opens && docOpened == c.opens && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.path << ": the open waited";
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.path;
  }
}

}  // namespace
