// Strings across the Qt boundary.

#include <dirent.h>
#include <sys/stat.h>

#include <QString>
#include <memory>

#include "platform/wnd/qt_internal.h"

namespace {

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A name as a screen shows it, with each run of replaced bytes as one U+FFFD:
// Qt's decoder and ours need not agree on how many bytes one replacement
// stands for.
std::wstring Shown(const std::wstring& name) {
  std::wstring shown;
  for (wchar_t c : name) {
    if (IsSurrogate(c)) c = 0xFFFD;
    if (c == 0xFFFD && !shown.empty() && shown.back() == 0xFFFD) continue;
    shown += c;
  }
  return shown;
}

bool Exists(const std::wstring& path) {
  struct stat st {};
  return ::lstat(CString(path).ToUtf8().c_str(), &st) == 0;
}

// The one entry of folder that shows as name, or an empty string.
std::wstring EntryShownAs(const std::wstring& folder, const std::wstring& name) {
  const std::string where = folder.empty() ? std::string(".") : CString(folder).ToUtf8();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(where.c_str()), ::closedir);
  if (!dir) return {};
  const std::wstring wanted = Shown(name);
  std::wstring found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::wstring candidate = CString::FromUtf8(entry->d_name).str();
    if (Shown(candidate) != wanted) continue;
    if (!found.empty()) return {};  // two names look alike: neither is taken
    found = candidate;
  }
  return found;
}

}  // namespace

QString AfxQString(const CString& s) {
  const std::wstring& text = s.str();
  bool plain = true;
  for (wchar_t c : text) plain = plain && !IsSurrogate(c);
  if (plain) return QString::fromStdWString(text);
  std::wstring shown = text;
  for (wchar_t& c : shown)
    if (IsSurrogate(c)) c = 0xFFFD;
  return QString::fromStdWString(shown);
}

CString AfxFromQString(const QString& s) { return CString(s.toStdWString()); }

CString AfxFromQtPath(const QString& s) {
  const std::wstring path = s.toStdWString();
  if (path.find(L'\xFFFD') == std::wstring::npos || Exists(path)) return CString(path);
  // Qt decodes names that are not UTF-8 with replacement characters, and no
  // file has that name. Each such part of the path is looked up in its
  // folder among the names that show the same.
  std::wstring resolved;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find(L'/', start);
    if (slash == std::wstring::npos) slash = path.size();
    std::wstring part = path.substr(start, slash - start);
    const std::wstring folder = resolved;
    if (start > 0) resolved += L'/';
    if (part.find(L'\xFFFD') != std::wstring::npos && !Exists(resolved + part)) {
      part = EntryShownAs(folder.empty() && start > 0 ? std::wstring(L"/") : folder, part);
      if (part.empty()) return CString(path);
    }
    resolved += part;
    start = slash + 1;
  }
  return CString(resolved);
}
