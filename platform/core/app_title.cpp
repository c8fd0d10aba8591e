/*
 * Works out the application title in three steps. A title set at run time wins over all. Next
 * comes the string AFX_IDS_APP_TITLE from the installed table. Last is the running executable's
 * file name without its extension.
 */
#include "platform/core/app_title.h"

#include <cstddef>
#include <string>
#include <unistd.h>

#include "platform/core/ids.h"
#include "platform/core/resources.h"

namespace {

CString& appTitleOverride() {
  static CString title;
  return title;
}

CString executableStem() {
  char buf[4096];
  // readlink does not terminate the buffer, so one byte is kept spare and n bounds the copy. If it
  // fails, the title is "app".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return CString(L"app");
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  // dot > 0 keeps a name that starts with its only dot, such as ".tool", whole.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return CString::FromUtf8(name);
}

}  // namespace

CString AfxGetAppTitle() {
  if (!appTitleOverride().IsEmpty()) return appTitleOverride();
  if (const wchar_t* s = AfxFindString(AFX_IDS_APP_TITLE)) return CString(s);
  return executableStem();
}

void AfxSetAppTitle(const CString& title) { appTitleOverride() = title; }
