// The Qt open dialog as the seam sets it up: where it starts and what a
// typed name without an extension opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "platform/core/filedialog.h"
#include "platform/wnd/qt_internal.h"
#include "tests/support/wav_fixture.h"

namespace {

using fixture::TempDir;
using fixture::Wide;

QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

FileDialogRequest WavOpenRequest(const std::filesystem::path& folder) {
  CFileDialog dialog(TRUE, L"wav", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST,
                     L"WAV Files (*.wav)|*.wav|All Files (*.*)|*.*||");
  FileDialogRequest request = dialog.Request();
  request.initialDir = Wide(folder);
  return request;
}

// Types name into the dialog and presses Open. A refusal's warning box is
// closed as soon as its loop runs, so a refused name ends the call too.
bool TypeAndAccept(QFileDialog& dialog, const QString& name, QString* warning) {
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!edit) return false;
  edit->setText(name);
  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [warning] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      *warning = box->text();
      box->reject();
    }
  });
  closer.start(0);
  static_cast<QDialog&>(dialog).accept();  // QFileDialog::accept, as the Open button calls it
  closer.stop();
  return dialog.result() == QDialog::Accepted;
}

TEST(QtFileDialog, StartsInTheRequestedFolderAndATypedNameGetsTheDefaultExtension) {
  TempDir dir;
  dir.Write("song.wav", fixture::MakeWav(1, 8000, {1}));
  dir.Write("notes.txt", {'x'});
  struct Case {
    const char* typed;
    const char* opens;  // nullptr: refused as not found
  };
  const Case cases[] = {
      {"song", "song.wav"},
      {"song.wav", "song.wav"},
      {"notes.txt", "notes.txt"},
      {"notes", nullptr},  // notes.wav does not exist
  };
  for (const Case& c : cases) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    AfxConfigureFileDialog(dialog, WavOpenRequest(dir.path()));
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(Q(dir.path())).canonicalPath()) << c.typed;
    QString warning;
    const bool accepted = TypeAndAccept(dialog, QString::fromUtf8(c.typed), &warning);
    if (c.opens) {
      EXPECT_TRUE(accepted) << c.typed << ": " << warning.toStdString();
      ASSERT_EQ(dialog.selectedFiles().size(), 1) << c.typed;
      EXPECT_EQ(QFileInfo(dialog.selectedFiles()[0]).canonicalFilePath(),
                QFileInfo(Q(dir.path() / c.opens)).canonicalFilePath())
          << c.typed;
    } else {
      EXPECT_FALSE(accepted) << c.typed;
      EXPECT_TRUE(warning.contains(QStringLiteral("notes.wav"))) << warning.toStdString();
    }
  }
}

// Qt lists a name that is not UTF-8 with U+FFFD in place of its stray
// bytes; the path the dialog hands back is turned into the file's real name.
TEST(QtFileDialog, AChosenNameThatIsNotUtf8NamesItsFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "caf\xE9");
  dir.Write("caf\xE9/b\xE4r.wav", fixture::MakeWav(1, 8000, {1}));
  dir.Write("lat\xE9in.wav", fixture::MakeWav(1, 8000, {1}));
  dir.Write("r\xE9sum\xE9.wav", fixture::MakeWav(1, 8000, {1}));
  dir.Write("r\xE8sum\xE9.wav", fixture::MakeWav(1, 8000, {1}));  // shows as the one above
  dir.Write("two\xE9\xE9.wav", fixture::MakeWav(1, 8000, {1}));
  struct Case {
    std::string name;
    bool found;  // false: two files show the same, and the path stays as shown
  };
  const Case cases[] = {
      {"lat\xE9in.wav", true},  {"caf\xE9/b\xE4r.wav", true}, {"two\xE9\xE9.wav", true},
      {"r\xE9sum\xE9.wav", false}, {"plain.wav", true},
  };
  dir.Write("plain.wav", fixture::MakeWav(1, 8000, {1}));
  for (const Case& c : cases) {
    const std::string bytes = (dir.path() / c.name).string();
    const QString listed = QFile::decodeName(QByteArray::fromStdString(bytes));
    const CString path = AfxFromQtPath(listed);
    if (c.found) EXPECT_EQ(path.ToUtf8(), bytes) << c.name;
    else EXPECT_EQ(path, AfxFromQString(listed)) << c.name;
    // On screen the stray bytes show as replacement characters.
    EXPECT_EQ(AfxQString(CString::FromUtf8(bytes)).count(QChar(0xFFFD)),
              std::count_if(c.name.begin(), c.name.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; }))
        << c.name;
  }
}

}  // namespace
