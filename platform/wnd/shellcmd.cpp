// The application's command line: reading it and carrying it out.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/core/ids.h"
#include "platform/core/message_box.h"
#include "platform/wnd/print.h"
#include "platform/wnd/print_internal.h"
#include "platform/wnd/qt_internal.h"
#include "platform/wnd/resdata.h"
#include "platform/wnd/winapp.h"

namespace {

// The platform's own texts.
constexpr const wchar_t* kPrinterMissing = L"The printer %s is not available.";
constexpr const wchar_t* kNoDocumentToPrint = L"No document was named to print.";
constexpr const wchar_t* kNoPrinterNamed = L"No printer was named to print %s on.";
constexpr const wchar_t* kRegisterFailed = L"The program could not be registered with the desktop (%s).";
constexpr const wchar_t* kUnregisterFailed = L"The program's desktop entry %s could not be removed.";

// "-x" is always a switch. "/x" is one unless it names something that
// exists or has a further "/": on this platform "/home/ann/a.wav" is a path.
bool IsSwitch(const CString& arg) {
  if (arg.GetLength() < 2) return false;
  if (arg.GetAt(0) == L'-') return true;
  if (arg.GetAt(0) != L'/') return false;
  if (arg.Find(L'/', 1) >= 0) return false;
  return !QFileInfo::exists(AfxQString(arg));
}

// A desktop entry value: the executable quoted as the entry format asks
// (", `, $ and \ escaped inside quotes), then the string escaping (\ doubled).
QString DesktopExec(const QString& program) {
  QString quoted;
  for (QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QStringLiteral("\\\\");
    quoted += c;
  }
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString DesktopId(const CWinApp& app) {
  const QString id = AfxDesktopId(&app);
  return id.isEmpty() ? QCoreApplication::applicationName() : id;
}

QString DesktopEntryPath(const CWinApp& app) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
  return folder + QLatin1Char('/') + DesktopId(app) + QStringLiteral(".desktop");
}

// The user's copies of the program's icon, one per size the icon holds, in
// the hicolor theme of the user's data folder, named after the desktop
// identifier so that they never take the place of an installed icon.
QStringList IconPaths(const CWinApp& app, const QIcon& icon) {
  const QString themes = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/icons/hicolor/");
  QStringList paths;
  for (const QSize& size : icon.availableSizes())
    paths << themes + QStringLiteral("%1x%2/apps/").arg(size.width()).arg(size.height()) + DesktopId(app) +
                 QStringLiteral(".png");
  return paths;
}

// The program's icon: that of the first document template's resources,
// else the main frame's usual 128.
QIcon ProgramIcon(const CWinApp& app) {
  const auto& templates = app.GetDocTemplates();
  return AfxLoadIcon(templates.empty() ? 128u : templates.front()->GetResourceID());
}

// Writes the icon's copies; the full path of the largest one written, or
// an empty string when none could be.
QString InstallIconCopies(const CWinApp& app) {
  const QIcon icon = ProgramIcon(app);
  const QList<QSize> sizes = icon.availableSizes();
  const QStringList paths = IconPaths(app, icon);
  QString largest;
  int largestWidth = 0;
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    const QString& path = paths[i];
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) continue;
    if (!icon.pixmap(sizes[i]).toImage().save(&out, "PNG") || !out.commit()) continue;
    if (sizes[i].width() > largestWidth) {
      largestWidth = sizes[i].width();
      largest = path;
    }
  }
  return largest;
}

// The desktop entry registration writes: the program's own (the resource
// set's, as installed, with its file types), the program in its Exec made
// this executable and the arguments kept ("Exec=tessival %f" becomes
// Exec="/usr/local/bin/tessival" %f). Without one in the resource set, a
// plain entry that takes a file and claims no file type. Either names the
// window class the program's windows carry (so that a dock groups them
// with the entry) and, when iconFile is not empty, that icon by its path.
QString DesktopEntryText(const CWinApp& app, const QString& iconFile) {
  const QString program = DesktopExec(QCoreApplication::applicationFilePath());
  const QString execKey = QStringLiteral("Exec=");
  const QString iconKey = QStringLiteral("Icon=");
  const QString classKey = QStringLiteral("StartupWMClass=");
  const QString windowClass = QCoreApplication::applicationName();
  QStringList lines;
  const char* desktopEntryFile = AfxProgramResources().desktopEntryFile;
  QFile resource(QStringLiteral(":/res/") + QString::fromUtf8(desktopEntryFile ? desktopEntryFile : ""));
  if (desktopEntryFile && resource.open(QIODevice::ReadOnly | QIODevice::Text)) {
    lines = QString::fromUtf8(resource.readAll()).split(QLatin1Char('\n'));
  } else {
    lines = QStringList{QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
                        QStringLiteral("Name=") + AfxQString(CString(app.m_pszAppName)),
                        execKey + QStringLiteral("tessival %f"), iconKey + QStringLiteral("tessival"),
                        QStringLiteral("Terminal=false"), QString()};
  }
  bool hasClass = false;
  for (QString& line : lines) {
    if (line.startsWith(execKey)) {
      const int space = line.indexOf(QLatin1Char(' '), execKey.size());
      line = execKey + program + (space < 0 ? QString() : line.mid(space));
    } else if (line.startsWith(iconKey) && !iconFile.isEmpty()) {
      line = iconKey + iconFile;
    } else if (line.startsWith(classKey)) {
      line = classKey + windowClass;
      hasClass = true;
    }
  }
  if (!hasClass) {
    // After the last key of the entry's group.
    qsizetype at = lines.size();
    while (at > 0 && lines[at - 1].trimmed().isEmpty()) --at;
    lines.insert(at, classKey + windowClass);
  }
  return lines.join(QLatin1Char('\n'));
}

// Registration on this desktop: the program's desktop entry for the user,
// with the user's copies of its icon.
bool RegisterProgram(const CWinApp& app) {
  const QString path = DesktopEntryPath(app);
  const QString iconFile = InstallIconCopies(app);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (out.open(QIODevice::WriteOnly | QIODevice::Text)) {
    out.write(DesktopEntryText(app, iconFile).toUtf8());
    if (out.commit()) return true;
  }
  CString text;
  text.Format(kRegisterFailed, AfxFromQString(path).GetString());
  AfxMessageBox(text, MB_OK);
  return false;
}

// The entry goes, and the icon copies registration made with it. The
// folders registration makes for the copies (hicolor/SIZE/apps under the
// user's icons folder) go too once they are empty; a folder that holds
// anything else stays, and the icons folder itself always stays.
bool UnregisterProgram(const CWinApp& app) {
  for (const QString& icon : IconPaths(app, ProgramIcon(app))) {
    QFile::remove(icon);
    const QString apps = QFileInfo(icon).absolutePath();
    const QString size = QFileInfo(apps).absolutePath();
    const QString hicolor = QFileInfo(size).absolutePath();
    // rmdir removes a folder only when it is empty.
    if (QDir().rmdir(apps) && QDir().rmdir(size)) QDir().rmdir(hicolor);
  }
  const QString path = DesktopEntryPath(app);
  if (!QFile::exists(path) || QFile::remove(path)) return true;
  CString text;
  text.Format(kUnregisterFailed, AfxFromQString(path).GetString());
  AfxMessageBox(text, MB_OK);
  return false;
}

bool SelectPrinter(const CString& name) {
  const QPrinterInfo info = QPrinterInfo::printerInfo(AfxQString(name));
  if (info.isNull()) {
    CString text;
    text.Format(kPrinterMissing, name.GetString());
    AfxMessageBox(text, MB_OK);
    return false;
  }
  AfxGetPrinter().setPrinterName(info.printerName());
  return true;
}

}  // namespace

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  const std::vector<CString>& args = AfxGetCommandLineArgs();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const CString& arg = args[i];
    const BOOL last = i + 1 == args.size() ? TRUE : FALSE;
    if (IsSwitch(arg)) rCmdInfo.ParseParam(arg.Mid(1), TRUE, last);
    else rCmdInfo.ParseParam(arg, FALSE, last);
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  m_bShellCommandDone = FALSE;
  switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
      return m_pMainWnd ? TRUE : FALSE;

    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(rCmdInfo.m_strFileName) ? TRUE : FALSE;

    case CCommandLineInfo::FilePrintTo:
    case CCommandLineInfo::FilePrint: {
      // The main window stays hidden; the printed file joins no list.
      m_nCmdShow = SW_HIDE;
      // What the command line left out is said before anything is tried.
      if (rCmdInfo.m_strFileName.IsEmpty()) {
        AfxMessageBox(kNoDocumentToPrint, MB_OK);
        return FALSE;
      }
      if (rCmdInfo.m_nShellCommand == CCommandLineInfo::FilePrintTo) {
        if (rCmdInfo.m_strPrinterName.IsEmpty()) {
          CString text;
          text.Format(kNoPrinterNamed, rCmdInfo.m_strFileName.GetString());
          AfxMessageBox(text, MB_OK);
          return FALSE;
        }
        if (!SelectPrinter(rCmdInfo.m_strPrinterName)) return FALSE;
      }
      if (m_templates.empty()) return FALSE;
      CString path = rCmdInfo.m_strFileName;
      const QFileInfo info(AfxQString(path));
      if (info.isRelative()) path = AfxFromQString(info.absoluteFilePath());
      if (!m_templates.front()->OpenDocumentFile(path, FALSE, FALSE) || !m_pMainWnd) return FALSE;
      AfxResetPrintOutcome();
      m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
      m_bShellCommandDone = AfxGetLastPrintOutcome() == AfxPrintOutcome::Printed ? TRUE : FALSE;
      return FALSE;
    }

    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileDDENoShow:
      // No DDE service is offered: nothing is opened and no window made.
      m_nCmdShow = SW_HIDE;
      return TRUE;

    case CCommandLineInfo::AppRegister:
      m_bRegistrationRun = TRUE;
      m_bShellCommandDone = RegisterProgram(*this) ? TRUE : FALSE;
      return FALSE;

    case CCommandLineInfo::AppUnregister:
      m_bRegistrationRun = TRUE;
      m_bShellCommandDone = UnregisterProgram(*this) ? TRUE : FALSE;
      return FALSE;

    default:
      return TRUE;
  }
}
