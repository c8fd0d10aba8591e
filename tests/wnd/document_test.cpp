// Saving a document never replaces a file: what a document stores goes only
// into a file that did not exist.

#include <gtest/gtest.h>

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

}  // namespace
