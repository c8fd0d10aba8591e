#pragma once
// System services the start-up brings up: common controls, OLE and the
// control container. Qt needs none of them initialised, so on this
// platform each call checks what it can and records the state:
//
//   InitCommonControlsEx   the widget classes are always there; FALSE only
//                          for a record of the wrong size
//   AfxOleInit             the thread's object services (clipboard, drag
//                          and drop) are Qt's and work on the thread that
//                          owns the Qt application: FALSE without one or on
//                          another thread
//   AfxOleTerm             the thread's services are marked as shut down
//   AfxEnableControlContainer   there are no embedded controls to host:
//                          nothing to do

#include "platform/core/types.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

BOOL AfxOleInit();
// bJustRevoke FALSE: the full shutdown.
void AfxOleTerm(BOOL bJustRevoke = FALSE);
bool AfxOleIsInitialized();
// Makes the next AfxOleInit calls fail (true) or behave again (false), so
// that the start-up's failure path can be run. For tests only.
void AfxSetOleInitFailure(bool fail);

class COccManager;
void AfxEnableControlContainer(COccManager* pOccManager = nullptr);
