// Saving a document never replaces a file: what a document stores goes only
// into a file that did not exist. Opening one takes only regular files and
// never waits on what it is given.

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/seam.h"
#include "platform/wnd/winapp.h"
#include "tests/support/wav_fixture.h"

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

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

// The message names the file and, on its second line, why it failed: the
// system's reason, or that it is not a regular file.
TEST(DocumentOpen, AFailedOpenSaysWhyOnASecondLine) {
  TempDir dir;
  const auto plain = dir.Write("plain.wav", {'R', 'I', 'F', 'F'});
  const auto folder = dir.path() / "folder.wav";
  std::filesystem::create_directory(folder);
  const auto fifo = dir.path() / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto loop = dir.path() / "loop.wav";
  std::filesystem::create_symlink(loop, loop);
  const auto locked = dir.Write("locked.wav", {'R', 'I', 'F', 'F'});
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const std::string notRegular = "It is not a regular file.";
  struct Case {
    std::filesystem::path path;
    std::string reason;
    int cause;
  };
  std::vector<Case> cases = {
      {dir.path() / "missing.wav", std::strerror(ENOENT), CFileException::fileNotFound},
      {plain / "inner.wav", std::strerror(ENOTDIR), CFileException::genericException},
      {loop, std::strerror(ELOOP), CFileException::genericException},
      {folder, notRegular, CFileException::invalidFile},
      {fifo, notRegular, CFileException::invalidFile},
      {"/dev/null", notRegular, CFileException::invalidFile},
  };
  // Permissions do not stop the superuser.
  if (::geteuid() != 0) cases.push_back({locked, std::strerror(EACCES), CFileException::accessDenied});
  ::alarm(20);  // should an open wait after all, the run ends instead of hanging
  for (const Case& c : cases) {
    ScopedScriptedSeam seam;
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(Wide(c.path), CFile::modeRead | CFile::shareDenyWrite, &error)) << c.path;
    EXPECT_EQ(error.m_cause, c.cause) << c.path;
    EXPECT_EQ(error.GetErrorMessage(), CString::FromUtf8(c.reason)) << c.path;

    StoringDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(Wide(c.path))) << c.path;
    const CString expected = CString::FromUtf8("Cannot open the document " + c.path.string() + ".\n" + c.reason);
    EXPECT_EQ(seam.seam.MessageTexts(), std::vector<CString>({expected})) << c.path;
  }
  ::alarm(0);
  // A file that opens leaves the reason empty.
  CFile file;
  CFileException error;
  EXPECT_TRUE(file.Open(Wide(plain), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::none);
  EXPECT_TRUE(error.GetErrorMessage().IsEmpty());
}

}  // namespace
