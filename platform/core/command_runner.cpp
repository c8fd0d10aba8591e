/*
 * Runs command handlers so that an allocation failure, thrown as std::bad_alloc or
 * CMemoryException, ends in an out-of-memory box instead of ending the program; other exceptions
 * pass through.
 */
#include "platform/core/command_runner.h"

#include <new>

#include "platform/core/exceptions.h"
#include "platform/core/message_box.h"

void AfxReportOutOfMemory() { AfxMessageBox(L"Out of memory.", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL); }

bool AfxRunCommandHandler(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const CMemoryException&) {
  }
  AfxReportOutOfMemory();
  return false;
}
