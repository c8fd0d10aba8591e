// The recent-file list: kept in the profile between runs, shown in the File
// menu, shortened for display, and pruned of entries that fail to open.

#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

TEST(RecentFiles, AbbreviatedPathsKeepTheNameAndTheFirstFolder) {
  struct Case {
    const wchar_t* path;
    int max;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"/home/ann/a.wav", 30, L"/home/ann/a.wav"},  // fits
      {L"/home/ann/music/2024/live/track01.wav", 30, L"/home/.../live/track01.wav"},
      {L"/home/ann/music/2024/liv/track01.wav", 30, L"/home/.../2024/liv/track01.wav"},  // exactly 30
      {L"/home/ann/music/a-rather-long-name-1.wav", 30, L".../a-rather-long-name-1.wav"},
      {L"/home/ann/an-extremely-long-file-name-of-a-take.wav", 30, L"an-extremely-long-file-name-of-a-take.wav"},
      {L"/verylongfolder/sub/track.wav", 20, L".../track.wav"},
      {L"relative/folder/deeper/still/file.wav", 30, L"relative/.../still/file.wav"},
  };
  for (const Case& c : cases) {
    const CString shown = AfxAbbreviatePath(c.path, c.max);
    EXPECT_EQ(shown, CString(c.shown)) << CString(c.path).ToUtf8();
  }
}

TEST(RecentFiles, ManyOpensKeepTheFourNewestInOrderAcrossRuns) {
  Sandbox sandbox;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i <= 6; ++i)
    files.push_back(sandbox.Write("take" + std::to_string(i) + ".wav", MakeWav(1, 8000, {1})));
  {
    Started run;
    ASSERT_TRUE(run.initialized);
    for (const auto& f : files) ASSERT_NE(run.app.OpenDocumentFile(Wide(f)), nullptr);
    ASSERT_NE(run.app.OpenDocumentFile(Wide(files[3])), nullptr);  // again: moves up, no repeat
    EXPECT_EQ(run.Finish(), 0);
  }
  auto profile = sandbox.Profile();
  profile->beginGroup(QStringLiteral("Recent File List"));
  EXPECT_EQ(profile->childKeys(), QStringList({"File1", "File2", "File3", "File4"}));
  EXPECT_EQ(profile->value(QStringLiteral("File1")).toString(), Q(files[3]));
  EXPECT_EQ(profile->value(QStringLiteral("File2")).toString(), Q(files[5]));
  EXPECT_EQ(profile->value(QStringLiteral("File3")).toString(), Q(files[4]));
  EXPECT_EQ(profile->value(QStringLiteral("File4")).toString(), Q(files[2]));
  profile->endGroup();
  EXPECT_FALSE(profile->contains(QStringLiteral("Settings/PreviewPages")));

  // The next run reads them back in that order and shows them numbered.
  Started next;
  ASSERT_NE(next.app.m_pRecentFileList, nullptr);
  ASSERT_EQ(next.app.m_pRecentFileList->GetCount(), 4);
  std::vector<std::wstring> expected;
  const int order[] = {3, 5, 4, 2};
  for (int i = 0; i < 4; ++i) {
    CString shown = AfxAbbreviatePath(Wide(files[static_cast<std::size_t>(order[i])]), 30);
    EXPECT_LE(shown.GetLength(), 30);
    expected.push_back(L"&" + std::to_wstring(i + 1) + L" " + shown.str());
  }
  std::vector<std::wstring> texts = next.FileMenuTexts();
  ASSERT_EQ(texts.size(), 15u);  // the placeholder became four entries
  EXPECT_EQ(std::vector<std::wstring>(texts.begin() + 9, texts.begin() + 13), expected);
  EXPECT_EQ(texts[13], L"-");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(next.MenuAction(ID_FILE_MRU_FILE1 + static_cast<UINT>(i))->isEnabled());
}

TEST(RecentFiles, PlaceholderIsGreyedUntilAFileOpensAndAmpersandsAreDoubled) {
  Sandbox sandbox;
  auto wav = sandbox.Write("R&B & soul.wav", MakeWav(1, 8000, {1}));
  Started run;
  std::vector<std::wstring> texts = run.FileMenuTexts();
  EXPECT_EQ(texts[9], L"Recent File");
  EXPECT_FALSE(run.MenuAction(ID_FILE_MRU_FILE1)->isEnabled());

  ASSERT_NE(run.app.OpenDocumentFile(Wide(wav)), nullptr);
  texts = run.FileMenuTexts();
  CString shown = AfxAbbreviatePath(Wide(wav), 30);
  shown.Replace(L"&", L"&&");
  EXPECT_EQ(texts[9], L"&1 " + shown.str());
  EXPECT_NE(texts[9].find(L"R&&B && soul.wav"), std::wstring::npos);
  EXPECT_TRUE(run.MenuAction(ID_FILE_MRU_FILE1)->isEnabled());
  EXPECT_EQ(texts.size(), 12u);
}

TEST(RecentFiles, ChoosingAnEntryShowsItAndOneThatFailsIsReportedAndDropped) {
  Sandbox sandbox;
  auto kept = sandbox.Write("kept.wav", MakeWav(1, 8000, {1, 2, 3, 4, 5, 6, 7, 8}));
  auto replaced = sandbox.Write("replaced.wav", {'n', 'o', 't', ' ', 'w', 'a', 'v'});
  const auto gone = sandbox.dir.path() / "gone.wav";
  {
    auto profile = sandbox.Profile();
    profile->setValue(QStringLiteral("Recent File List/File1"), Q(gone));
    profile->setValue(QStringLiteral("Recent File List/File2"), Q(replaced));
    profile->setValue(QStringLiteral("Recent File List/File3"), Q(kept));
  }
  Started run;
  ASSERT_EQ(run.app.m_pRecentFileList->GetCount(), 3);
  struct Choice {
    const char* name;
    CString message;  // empty: the framework's, naming the file
  };
  // Each time the first entry: the ones that fail go, and the list moves up.
  const Choice failing[] = {{"gone.wav", CString()}, {"replaced.wav", CString(L"不是有效的WAV文件")}};
  for (const Choice& c : failing) {
    run.seam.seam.Clear();
    run.OpenFileMenu();
    run.MenuAction(ID_FILE_MRU_FILE1)->trigger();
    ASSERT_EQ(run.seam.seam.MessageTexts().size(), 1u) << c.name;
    if (c.message.IsEmpty()) EXPECT_NE(run.seam.seam.MessageTexts()[0].Find(Wide(gone)), -1);
    else EXPECT_EQ(run.seam.seam.MessageTexts()[0], c.message) << c.name;
    EXPECT_EQ(run.Caption(), CString(L"Untitled - Tessival")) << c.name;
    EXPECT_EQ(run.View()->m_audioData.size(), 0u) << c.name;
  }
  ASSERT_EQ(run.app.m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*run.app.m_pRecentFileList)[0], Wide(kept));

  // kept.wav, now first: shown, titled, and its message over both.
  run.seam.seam.Clear();
  CString captionUnderBox;
  size_t samplesUnderBox = 0;
  run.seam.seam.whileShown = [&] {
    captionUnderBox = run.Caption();
    samplesUnderBox = run.View()->m_audioData.size();
  };
  run.OpenFileMenu();
  run.MenuAction(ID_FILE_MRU_FILE1)->trigger();
  run.seam.seam.whileShown = nullptr;
  EXPECT_EQ(run.seam.seam.MessageTexts(), std::vector<CString>({L"已加载: 单声道, 8000Hz, 0.00秒"}));
  EXPECT_EQ(captionUnderBox, CString(L"kept.wav - Tessival"));
  EXPECT_EQ(samplesUnderBox, 8u);
  EXPECT_EQ(run.Finish(), 0);
  auto profile = sandbox.Profile();
  profile->beginGroup(QStringLiteral("Recent File List"));
  EXPECT_EQ(profile->childKeys(), QStringList({"File1"}));
  EXPECT_EQ(profile->value(QStringLiteral("File1")).toString(), Q(kept));
}

TEST(RecentFiles, EmptyProfileEntriesAreSkippedWhenRead) {
  Sandbox sandbox;
  auto a = sandbox.Write("a.wav", MakeWav(1, 8000, {1}));
  auto b = sandbox.Write("b.wav", MakeWav(1, 8000, {1}));
  {
    auto profile = sandbox.Profile();
    profile->setValue(QStringLiteral("Recent File List/File1"), QString());
    profile->setValue(QStringLiteral("Recent File List/File2"), Q(a));
    profile->setValue(QStringLiteral("Recent File List/File4"), Q(b));
  }
  Started run;
  ASSERT_EQ(run.app.m_pRecentFileList->GetCount(), 2);
  EXPECT_EQ((*run.app.m_pRecentFileList)[0], Wide(a));
  EXPECT_EQ((*run.app.m_pRecentFileList)[1], Wide(b));
  run.Finish();
  auto profile = sandbox.Profile();
  profile->beginGroup(QStringLiteral("Recent File List"));
  EXPECT_EQ(profile->childKeys(), QStringList({"File1", "File2"}));
}

}  // namespace
