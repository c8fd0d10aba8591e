/*
 * Keeps the program's arguments for later parsing, turns each argument into the start-up record,
 * and answers help and version requests. AfxSetCommandLine converts argv after the program name to
 * CString once; each argument then goes through ParseParam, which sends a switch to parseFlag and
 * anything else to ParseFileParam. Positional arguments fill the record in order, and the call for
 * the last argument settles the final command and the splash flag. AfxInformationRequestText works
 * on the raw argv before any of that and only returns text; it changes no state.
 */
#include "platform/wnd/cmdline.h"

#include <algorithm>
#include <cctype>

namespace {

// A function-local static, built on first use, so the list exists however early it is read; it is
// empty until AfxSetCommandLine runs.
std::vector<CString>& CommandLineArgs() {
  static std::vector<CString> args;
  return args;
}

// Exact, case-sensitive comparison, so callers pass text that is already lower-cased.
bool IsOneOf(const CString& lower, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names)
    if (lower == n) return true;
  return false;
}

}  // namespace

void AfxSetCommandLine(int argc, const char* const* argv) {
  // Clearing first makes a repeated call replace the list rather than append to it.
  CommandLineArgs().clear();
  // Starts at 1 to skip the program's name; with argc of 0 or 1 the list stays empty.
  for (int i = 1; i < argc; ++i) CommandLineArgs().push_back(CString::FromUtf8(argv[i]));
}

const std::vector<CString>& AfxGetCommandLineArgs() { return CommandLineArgs(); }

void CCommandLineInfo::ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast) {
  // Switch and positional handling are exclusive, but ParseLastParam runs for every argument and
  // acts only when bLast is set.
  if (bFlag) parseFlag(CString(pszParam));
  else ParseFileParam(pszParam);
  ParseLastParam(bLast);
}

void CCommandLineInfo::parseFlag(const CString& flag) {
  // Works on a lower-cased copy, so "/Register" and "/REGSERVER" both match; a switch not listed
  // below changes nothing.
  CString lower = flag;
  lower.MakeLower();
  if (lower == L"p") {
    m_nShellCommand = FilePrint;
  } else if (lower == L"pt") {
    m_nShellCommand = FilePrintTo;
  } else if (lower == L"dde") {
    m_nShellCommand = FileDDE;
  } else if (lower == L"ddenoshow") {
    m_nShellCommand = FileDDENoShow;
  } else if (IsOneOf(lower, {L"register", L"regserver"})) {
    m_nShellCommand = AppRegister;
  } else if (IsOneOf(lower, {L"registerperuser", L"regserverperuser"})) {
    m_nShellCommand = AppRegister;
    m_bRegisterPerUser = TRUE;
  } else if (IsOneOf(lower, {L"unregister", L"unregserver"})) {
    m_nShellCommand = AppUnregister;
  } else if (IsOneOf(lower, {L"unregisterperuser", L"unregserverperuser"})) {
    m_nShellCommand = AppUnregister;
    m_bRegisterPerUser = TRUE;
  } else if (lower == L"restartbyrestartmanager") {
    // Only arms ParseFileParam: the next non-switch argument becomes the restart identifier
    // instead of the file name.
    m_expectRestartIdentifier = true;
  } else if (lower == L"embedding") {
    m_bRunEmbedded = TRUE;
    // The splash is recomputed from these two flags when the last argument is parsed.
    m_bShowSplash = FALSE;
  } else if (lower == L"automation") {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  }
}

void CCommandLineInfo::ParseFileParam(const wchar_t* param) {
  // Consumes exactly one argument after /RestartByRestartManager, which therefore never counts as
  // the file name.
  if (m_expectRestartIdentifier) {
    m_strRestartIdentifier = param;
    m_expectRestartIdentifier = false;
    return;
  }
  // The first positional argument is always the file name, whatever the command; later ones count
  // only under FilePrintTo. Example: "/pt a.txt P D X" gives file a.txt, printer P, driver D, port
  // X; a fifth positional argument is dropped.
  if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
  } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) {
    m_strPrinterName = param;
  } else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) {
    m_strDriverName = param;
  } else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) {
    m_strPortName = param;
  }
}

void CCommandLineInfo::ParseLastParam(BOOL bLast) {
  if (!bLast) return;
  // A file name without a print switch opens the file.
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

namespace {

// The unsigned char cast keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "/usr/bin/app" gives "app"; a null argv[0] or a path ending in "/" gives the fallback "program".
std::string ProgramName(const char* argv0) {
  std::string name = argv0 ? argv0 : "";
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name.empty() ? std::string("program") : name;
}

// The switches ParseCommandLine and ProcessShellCommand understand.
std::string Usage(const std::string& program) {
  // Seven spaces line the later forms up under the text after "Usage: ".
  const std::string again = "       " + program + " ";
  return "Usage: " + program + " [FILE]\n" +
         again + "/p FILE\n" +
         again + "/pt FILE PRINTER DRIVER PORT\n" +
         again + "/register | /unregister\n" +
         again + "/dde\n" +
         again + "--help | --version\n"
         "\n"
         "  (nothing)            a new, empty document\n"
         "  FILE                 opens FILE as the document\n"
         "  /p FILE              prints FILE's page without showing a window, then exits\n"
         "  /pt FILE PRINTER DRIVER PORT\n"
         "                       the same on PRINTER\n"
         "  /register            adds a desktop entry for this executable; /unregister\n"
         "                       removes it\n"
         "  /dde                 no window; the start fails\n"
         "  -h, --help           this help\n"
         "  --version            the version\n"
         "\n"
         "Switches begin with \"/\" or \"-\" and ignore case. An argument that begins with\n"
         "\"/\" but names an existing path or holds a further \"/\" is a file name.\n"
         "\n"
         "Exit status: 0 when the program ran, printed or registered; 1 when the start\n"
         "failed (a file that cannot be opened, no printer, nothing to print). The reason\n"
         "is also written on standard error; /p and /pt show no box and wait for nobody.\n";
}

}  // namespace

std::string AfxInformationRequestText(int argc, const char* const* argv, const std::string& version) {
  for (int i = 1; i < argc; ++i) {
    // A null entry counts as an empty argument; lower-casing makes "--HELP" match too.
    const std::string arg = Lower(argv[i] ? argv[i] : "");
    // Returns at the first match, so in "--version --help" the version wins.
    if (arg == "--help" || arg == "-h") return Usage(ProgramName(argv[0]));
    if (arg == "--version") return ProgramName(argv[0]) + " " + version + "\n";
  }
  // Empty means no information was asked for and the caller goes on starting the program.
  return std::string();
}
