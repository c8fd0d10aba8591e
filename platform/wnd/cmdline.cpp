#include "platform/wnd/cmdline.h"

namespace {

std::vector<CString>& CommandLineArgs() {
  static std::vector<CString> args;
  return args;
}

bool IsOneOf(const CString& lower, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* n : names)
    if (lower == n) return true;
  return false;
}

}  // namespace

void AfxSetCommandLine(int argc, const char* const* argv) {
  CommandLineArgs().clear();
  for (int i = 1; i < argc; ++i) CommandLineArgs().push_back(CString::FromUtf8(argv[i]));
}

const std::vector<CString>& AfxGetCommandLineArgs() { return CommandLineArgs(); }

void CCommandLineInfo::ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast) {
  if (bFlag) parseFlag(CString(pszParam));
  else ParseFileParam(pszParam);
  ParseLastParam(bLast);
}

void CCommandLineInfo::parseFlag(const CString& flag) {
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
    m_expectRestartIdentifier = true;
  } else if (lower == L"embedding") {
    m_bRunEmbedded = TRUE;
    m_bShowSplash = FALSE;
  } else if (lower == L"automation") {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  }
}

void CCommandLineInfo::ParseFileParam(const wchar_t* param) {
  if (m_expectRestartIdentifier) {
    m_strRestartIdentifier = param;
    m_expectRestartIdentifier = false;
    return;
  }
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
