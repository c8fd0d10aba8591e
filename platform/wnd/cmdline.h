#pragma once
// The command line as the application's start-up reads it. Plain C++.
//
// An argument that begins with "/" or "-" is a switch (compared without
// regard to case); the first other argument is the file name, and after
// "pt" the next three are the printer, driver and port.
//
//   (nothing)                 FileNew
//   FILE                      FileOpen
//   /p FILE                   FilePrint: printed without a dialog, then the program ends
//   /pt FILE PRINTER DRV PORT FilePrintTo: the same on the named printer
//   /dde, /ddenoshow          FileDDE, FileDDENoShow: no document, no window
//   /register, /regserver     AppRegister (and the ...perUser variants)
//   /unregister, /unregserver AppUnregister (and the ...perUser variants)
//   /RestartByRestartManager ID   the identifier is kept; the rest decides
//   /embedding, /automation   recorded; nothing else changes
//
// Other switches are ignored. "--help", "-h" and "--version" never reach
// this record: the entry answers them before anything starts
// (AfxInformationRequestText).

#include <string>
#include <vector>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CCommandLineInfo {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, FileDDENoShow, AppRegister, AppUnregister, FileNothing };

  CCommandLineInfo() = default;
  virtual ~CCommandLineInfo() = default;

  // One argument: bFlag when it was a switch (the text without its "/" or
  // "-"), bLast for the last argument.
  virtual void ParseParam(const wchar_t* pszParam, BOOL bFlag, BOOL bLast);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  BOOL m_bRegisterPerUser = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
  CString m_strRestartIdentifier;

 private:
  void parseFlag(const CString& flag);
  void ParseFileParam(const wchar_t* param);
  void ParseLastParam(BOOL bLast);
  bool m_expectRestartIdentifier = false;
};

// The arguments after the program's name, kept by the entry (UTF-8 from
// argv) for ParseCommandLine.
void AfxSetCommandLine(int argc, const char* const* argv);
const std::vector<CString>& AfxGetCommandLineArgs();

// The answer to "--help" or "-h" (the usage of the program that argv[0]
// names) or "--version" (its name and the version given), when one of
// them is among the arguments; case is ignored as for every switch, and
// the first of them decides. Empty when none is there: the program starts
// as usual.
std::string AfxInformationRequestText(int argc, const char* const* argv, const std::string& version);
