#pragma once
// CString: the program's wide string (wchar_t, UTF-32 on this platform).
// Format follows the C library's printf, with the wide-character rules of
// the framework: %s and %c take the program's own wide strings and
// characters; %hs takes a narrow (UTF-8) string.

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/core/types.h"

class CString {
 public:
  CString() = default;
  CString(const wchar_t* s) : m_str(s ? s : L"") {}
  CString(const wchar_t* s, int length) : m_str(s, static_cast<std::size_t>(length)) {}
  CString(std::wstring s) : m_str(std::move(s)) {}
  CString(std::wstring_view s) : m_str(s) {}

  int GetLength() const { return static_cast<int>(m_str.size()); }
  bool IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  const wchar_t* GetString() const { return m_str.c_str(); }
  operator LPCTSTR() const { return m_str.c_str(); }
  wchar_t GetAt(int i) const { return m_str[static_cast<std::size_t>(i)]; }
  int Find(wchar_t ch, int start = 0) const;
  int Find(const wchar_t* sub, int start = 0) const;
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  int Replace(const wchar_t* from, const wchar_t* to);
  CString& MakeLower();
  bool LoadString(UINT id);

  void Format(const wchar_t* format, ...);
  void FormatV(const wchar_t* format, std::va_list args);

  CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
  CString& operator+=(const wchar_t* s) { m_str += s; return *this; }
  CString& operator+=(wchar_t c) { m_str += c; return *this; }
  friend CString operator+(CString a, const CString& b) { a += b; return a; }
  friend CString operator+(CString a, const wchar_t* b) { a += b; return a; }
  friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) + b; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == b; }

  const std::wstring& str() const { return m_str; }
  // Bytes from the system (file names, arguments) and back, without loss:
  // a byte that is not part of well-formed UTF-8 is kept as the code
  // U+DC00 plus the byte (U+DC80 to U+DCFF) and turns back into that byte.
  // Screens show those codes as U+FFFD.
  std::string ToUtf8() const;
  static CString FromUtf8(std::string_view utf8);

 private:
  std::wstring m_str;
};

// printf-style formatting into a wide string, with the conventions above.
std::wstring FormatWide(const wchar_t* format, std::va_list args);
