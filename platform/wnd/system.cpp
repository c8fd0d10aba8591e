/*
 * Records start-up system service state for the Qt layer. AfxOleInit sets a flag only on the Qt
 * application's thread, AfxOleTerm clears it unless just revoking, and a test switch makes init
 * fail.
 */
#include "platform/wnd/system.h"

#include <QCoreApplication>
#include <QThread>

namespace {
bool g_oleInitialized = false;
bool g_oleInitFails = false;
}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  return picce && picce->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

BOOL AfxOleInit() {
  if (g_oleInitFails) return FALSE;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return FALSE;
  g_oleInitialized = true;
  return TRUE;
}

void AfxOleTerm(BOOL bJustRevoke) {
  if (!bJustRevoke) g_oleInitialized = false;
}

bool AfxOleIsInitialized() { return g_oleInitialized; }

void AfxSetOleInitFailure(bool fail) { g_oleInitFails = fail; }

void AfxEnableControlContainer(COccManager* /*pOccManager*/) {}
