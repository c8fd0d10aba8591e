// The recent-file list: kept in the profile between runs, shown in the File
// menu, shortened for display, and pruned of entries that fail to open.

#include "tests/app/startup_fixture.h"

namespace {

using namespace startup;

// The recent files as the profile file on disk holds them now, File1
// first. The file is read through a copy under a new name: QSettings
// caches what it read by file name, so reading the profile's own name from
// this process could answer from memory.
std::vector<QString> RecentFilesOnDisk(const Sandbox& sandbox) {
  const std::filesystem::path profile =
      sandbox.dir.path() / "config" / "Local AppWizard-Generated Applications" / "Tessival.conf";
  static int copies = 0;
  const std::filesystem::path copy = sandbox.dir.path() / ("on-disk-" + std::to_string(++copies) + ".conf");
  std::error_code error;
  if (!std::filesystem::copy_file(profile, copy, error)) return {};
  QSettings onDisk(Q(copy), QSettings::IniFormat);
  std::vector<QString> files;
  for (int i = 1; i <= 4; ++i) {
    const QString path = onDisk.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
    if (!path.isEmpty()) files.push_back(path);
  }
  return files;
}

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

// A Latin-1 name from an older system: opened from the command line, shown
// with a replacement character, kept in the list and opened from it.
TEST(RecentFiles, ANameThatIsNotUtf8OpensFromTheCommandLineAndFromTheList) {
  Sandbox sandbox;
  const auto wav = sandbox.Write("lat\xE9in.wav", MakeWav(1, 8000, {1, 2, 3, 4}));
  {
    Started run({wav.string()});
    ASSERT_TRUE(run.initialized);
    EXPECT_EQ(run.View()->m_audioData.size(), 4u);
    EXPECT_EQ(run.Caption(), CString(L"lat\xFFFDin.wav - Tessival"));
    ASSERT_EQ(run.app.m_pRecentFileList->GetCount(), 1);
    EXPECT_EQ((*run.app.m_pRecentFileList)[0].ToUtf8(), wav.string());
    EXPECT_NE(run.FileMenuTexts()[9].find(L"lat\xFFFDin.wav"), std::wstring::npos);
    EXPECT_EQ(run.Finish(), 0);
  }
  Started next;
  ASSERT_EQ(next.app.m_pRecentFileList->GetCount(), 1);
  EXPECT_EQ((*next.app.m_pRecentFileList)[0].ToUtf8(), wav.string());
  next.seam.seam.Clear();
  next.OpenFileMenu();
  next.MenuAction(ID_FILE_MRU_FILE1)->trigger();
  EXPECT_EQ(next.seam.seam.MessageTexts(), std::vector<CString>({L"已加载: 单声道, 8000Hz, 0.00秒"}));
  EXPECT_EQ(next.View()->m_audioData.size(), 4u);
  EXPECT_EQ(next.app.m_pRecentFileList->GetCount(), 1);
}

// The profile is written each time the list changes, so a run that never
// reaches its exit (a logout, a kill) loses nothing.
TEST(RecentFiles, EachChangeOfTheListIsOnDiskWhileTheProgramRuns) {
  Sandbox sandbox;
  auto first = sandbox.Write("first.wav", MakeWav(1, 8000, {1}));
  auto second = sandbox.Write("second.wav", MakeWav(1, 8000, {1}));
  Started run({first.string()});
  ASSERT_TRUE(run.initialized);
  EXPECT_EQ(RecentFilesOnDisk(sandbox), std::vector<QString>({Q(first)})) << "named on the command line";

  ASSERT_NE(run.app.OpenDocumentFile(Wide(second)), nullptr);
  EXPECT_EQ(RecentFilesOnDisk(sandbox), std::vector<QString>({Q(second), Q(first)})) << "opened";

  // An entry that no longer opens leaves the profile too.
  std::filesystem::remove(first);
  run.seam.seam.Clear();
  run.OpenFileMenu();
  run.MenuAction(ID_FILE_MRU_FILE1 + 1)->trigger();
  ASSERT_EQ(run.seam.seam.MessageTexts().size(), 1u);
  EXPECT_NE(run.seam.seam.MessageTexts()[0].Find(Wide(first)), -1);
  EXPECT_EQ(RecentFilesOnDisk(sandbox), std::vector<QString>({Q(second)})) << "dropped";
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(RecentFilesOnDisk(sandbox), std::vector<QString>({Q(second)})) << "after the exit";
}

// The real executable ended by SIGTERM, as a logout ends it, while the
// file's summary box is up.
TEST(Executable, AFileItOpenedStaysInTheProfileWhenItIsTerminated) {
  Sandbox sandbox;
  auto wav = sandbox.Write("session.wav", MakeWav(1, 8000, {100, -100}));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Q(sandbox.dir.path() / "config"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(TESSIVAL_EXECUTABLE), {Q(wav)});
  ASSERT_TRUE(program.waitForStarted(60000));
  // The program waits in its summary box; the list is on disk by then.
  std::vector<QString> listed;
  for (int i = 0; i < 600 && listed.empty() && program.state() == QProcess::Running; ++i) {
    program.waitForFinished(100);
    listed = RecentFilesOnDisk(sandbox);
  }
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);  // ended by the signal, no clean exit
  EXPECT_EQ(RecentFilesOnDisk(sandbox), std::vector<QString>({Q(wav)}));
}

}  // namespace
