/*
 * Implements CString's printf-style formatting, search and slicing, and its conversion between
 * system bytes and wide text. FormatWide walks the format itself, one conversion at a time. For
 * each it parses flags, width, precision and length, rebuilds a conversion that swprintf
 * understands, and appends the result, so the framework's rules (%s wide, %hs UTF-8) hold whatever
 * the C library expects. Every format runs under a C locale set for the calling thread only and
 * restored on exit. FromUtf8 and ToUtf8 give back the same bytes for any input, through the escape
 * codes U+DC80 to U+DCFF.
 */
#include "platform/core/cstring.h"

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>
#include <vector>

#include "platform/core/resources.h"

namespace {

// Formatting always uses the C locale: "%.2f" gives "1.00" whatever the
// user's environment says.
class CLocaleScope {
 public:
  // The C locale is made once and reused. uselocale changes only the calling thread, so other
  // threads formatting at the same time keep their own locale.
  CLocaleScope() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    m_previous = uselocale(c);
  }
  ~CLocaleScope() { uselocale(m_previous); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

template <typename T>
void appendOne(std::wstring& out, const std::wstring& conversion, T value) {
  std::vector<wchar_t> buf(64);
  for (;;) {
    int n = std::swprintf(buf.data(), buf.size(), conversion.c_str(), value);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
      out.append(buf.data(), static_cast<std::size_t>(n));
      return;
    }
    if (buf.size() > (1u << 26)) return;  // a conversion that cannot fit is dropped
    buf.resize(buf.size() * 4);
  }
}

// Formats one value, with up to two '*' values (width, then precision) passed ahead of it in the
// order swprintf expects. A negative count means the buffer was too small, so it grows fourfold
// from 64 until the text fits: a 100-character result fails at 64, then fits in 256. Past 2^26
// characters the conversion is dropped.
template <typename T>
void appendStar(std::wstring& out, const std::wstring& conversion, const int* stars, int nstars, T value) {
  std::vector<wchar_t> buf(64);
  for (;;) {
    int n = nstars == 0   ? std::swprintf(buf.data(), buf.size(), conversion.c_str(), value)
            : nstars == 1 ? std::swprintf(buf.data(), buf.size(), conversion.c_str(), stars[0], value)
                          : std::swprintf(buf.data(), buf.size(), conversion.c_str(), stars[0], stars[1], value);
    if (n >= 0 && static_cast<std::size_t>(n) < buf.size()) {
      out.append(buf.data(), static_cast<std::size_t>(n));
      return;
    }
    if (buf.size() > (1u << 26)) return;
    buf.resize(buf.size() * 4);
  }
}

}  // namespace

// A null format gives an empty string. Arguments are read with va_arg strictly in the order of the
// format, so each type chosen below must match what the caller passed, or every later argument is
// misread.
std::wstring FormatWide(const wchar_t* format, std::va_list args) {
  CLocaleScope cLocale;
  std::wstring out;
  if (!format) return out;
  const wchar_t* p = format;
  while (*p) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    // start marks the '%', so that an unknown or unfinished conversion can be copied out as
    // written.
    const wchar_t* start = p++;
    if (*p == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    std::wstring conversion(L"%");
    int stars[2] = {0, 0};
    int nstars = 0;
    while (*p && std::wcschr(L"-+ #0", *p)) conversion += *p++;
    // A '*' width is taken from the next int argument now, before the value itself, because va_arg
    // must run in argument order. The '*' stays in the conversion so that appendStar hands the
    // stored number back to swprintf.
    if (*p == L'*') {
      stars[nstars++] = va_arg(args, int);
      conversion += *p++;
    } else {
      while (*p >= L'0' && *p <= L'9') conversion += *p++;
    }
    if (*p == L'.') {
      conversion += *p++;
      if (*p == L'*') {
        stars[nstars++] = va_arg(args, int);
        conversion += *p++;
      } else {
        while (*p >= L'0' && *p <= L'9') conversion += *p++;
      }
    }
    // Length modifiers.
    enum { kNone, kH, kL, kLL, kZ, kBigL } length = kNone;
    // hh is accepted and read like h: the value still arrives as a promoted int.
    if (*p == L'h') {
      length = kH;
      ++p;
      if (*p == L'h') ++p;
    } else if (*p == L'l') {
      length = kL;
      ++p;
      if (*p == L'l') {
        length = kLL;
        ++p;
      }
    } else if (*p == L'I' && p[1] == L'6' && p[2] == L'4') {
      length = kLL;
      p += 3;
    } else if (*p == L'z' || *p == L'j' || *p == L't') {
      length = kZ;
      ++p;
    } else if (*p == L'L') {
      length = kBigL;
      ++p;
    }
    wchar_t conv = *p;
    // A format that ends inside a conversion, such as "50%", copies the rest from the '%' and
    // stops.
    if (!conv) {
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case L'd':
      case L'i':
        if (length == kLL) appendStar(out, conversion + L"ll" + conv, stars, nstars, va_arg(args, long long));
        else if (length == kL || length == kZ) appendStar(out, conversion + L"l" + conv, stars, nstars, va_arg(args, long));
        else appendStar(out, conversion + conv, stars, nstars, va_arg(args, int));
        break;
      case L'u':
      case L'x':
      case L'X':
      case L'o':
        if (length == kLL) appendStar(out, conversion + L"ll" + conv, stars, nstars, va_arg(args, unsigned long long));
        else if (length == kL || length == kZ) appendStar(out, conversion + L"l" + conv, stars, nstars, va_arg(args, unsigned long));
        else appendStar(out, conversion + conv, stars, nstars, va_arg(args, unsigned int));
        break;
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A':
        if (length == kBigL) appendStar(out, conversion + L"L" + conv, stars, nstars, va_arg(args, long double));
        else appendStar(out, conversion + conv, stars, nstars, va_arg(args, double));
        break;
      // %c and %C print the program's wide character, which arrives as an int through the variadic
      // call. %hc hands it to %c as a narrow character.
      case L'c':
      case L'C':
        if (length == kH) appendStar(out, conversion + L"c", stars, nstars, va_arg(args, int));
        else appendStar(out, conversion + L"lc", stars, nstars, static_cast<wint_t>(va_arg(args, int)));
        break;
      // %s and %S take a wide string, and %hs a UTF-8 string that is widened first, so swprintf
      // always sees %ls. A null pointer prints "(null)".
      case L's':
      case L'S':
        if (length == kH) {
          const char* s = va_arg(args, const char*);
          CString w = CString::FromUtf8(s ? s : "(null)");
          appendStar(out, conversion + L"ls", stars, nstars, w.GetString());
        } else {
          const wchar_t* s = va_arg(args, const wchar_t*);
          appendStar(out, conversion + L"ls", stars, nstars, s ? s : L"(null)");
        }
        break;
      case L'p':
        appendStar(out, conversion + L"p", stars, nstars, va_arg(args, void*));
        break;
      default:
        // Not a conversion this formatter knows: copy it as written.
        out.append(start, p);
        break;
    }
  }
  return out;
}

// Replaces the contents; it does not append.
void CString::Format(const wchar_t* format, ...) {
  std::va_list args;
  va_start(args, format);
  m_str = FormatWide(format, args);
  va_end(args);
}

void CString::FormatV(const wchar_t* format, std::va_list args) { m_str = FormatWide(format, args); }

// A negative start counts from 0, and a start past the end finds nothing (-1).
int CString::Find(wchar_t ch, int start) const {
  if (start < 0) start = 0;
  auto pos = m_str.find(ch, static_cast<std::size_t>(start));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t* sub, int start) const {
  if (start < 0) start = 0;
  auto pos = m_str.find(sub, static_cast<std::size_t>(start));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

// A count past the length gives the whole string; a negative count gives an empty one.
CString CString::Left(int count) const {
  if (count < 0) count = 0;
  return CString(m_str.substr(0, static_cast<std::size_t>(count)));
}

// first is checked against the length because substr throws out_of_range when first exceeds it.
CString CString::Mid(int first) const {
  if (first < 0) first = 0;
  if (static_cast<std::size_t>(first) >= m_str.size()) return CString();
  return CString(m_str.substr(static_cast<std::size_t>(first)));
}

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (static_cast<std::size_t>(first) >= m_str.size()) return CString();
  return CString(m_str.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

// Searching resumes after each inserted text, so a replacement that holds the searched text is not
// replaced again. Replacing "a" with "aa" in "aa" gives "aaaa" and returns 2. An empty from
// changes nothing.
int CString::Replace(const wchar_t* from, const wchar_t* to) {
  std::wstring f(from), t(to);
  if (f.empty()) return 0;
  int count = 0;
  std::size_t pos = 0;
  while ((pos = m_str.find(f, pos)) != std::wstring::npos) {
    m_str.replace(pos, f.size(), t);
    pos += t.size();
    ++count;
  }
  return count;
}

// Only ASCII A to Z are lowered; every other character keeps its case.
CString& CString::MakeLower() {
  for (auto& c : m_str)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return *this;
}

// When the id is missing, the string is left as it was and false is returned.
bool CString::LoadString(UINT id) {
  const wchar_t* s = AfxFindString(id);
  if (!s) return false;
  m_str = s;
  return true;
}

// A name read from the system need not be UTF-8 (a Latin-1 "lat\xe9in.wav"
// from an older system). Each byte that does not belong to a well-formed
// sequence becomes a code of its own, U+DC80 to U+DCFF (0xDC00 plus the
// byte), which no well-formed text holds: the name travels through the
// program unchanged, turns back into the same bytes when it reaches the
// system, and shows as a replacement character on screen.
namespace {

constexpr std::uint32_t kEscapeBase = 0xDC00;

// Only U+DC80 to U+DCFF are escapes: bytes below 0x80 are always ASCII and never need one.
bool IsEscapedByte(std::uint32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// Writes c as 1 to 4 bytes according to its size. U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6), then
// 0x80 | 0x29.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Each escape code turns back into its single raw byte. Any other surrogate, or a value past
// U+10FFFF, cannot be encoded and becomes U+FFFD, so such text does not come back unchanged.
std::string CString::ToUtf8() const {
  std::string out;
  out.reserve(m_str.size());
  for (wchar_t wc : m_str) {
    auto c = static_cast<std::uint32_t>(wc);
    if (IsEscapedByte(c)) {
      out += static_cast<char>(c - kEscapeBase);
      continue;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

// Decodes one UTF-8 sequence at a time. Any byte that does not start a valid sequence becomes its
// escape code on its own.
CString CString::FromUtf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::uint32_t c = b;
    int extra = 0;
    std::uint32_t least = 0;  // the smallest code a sequence this long may carry
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // The lead byte sets how many continuation bytes follow. A byte that is neither ASCII nor a
    // lead (a stray continuation, or F8 to FF) leaves extra at 0 and is escaped.
    if ((b & 0xE0) == 0xC0) { c = b & 0x1Fu; extra = 1; least = 0x80; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0Fu; extra = 2; least = 0x800; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07u; extra = 3; least = 0x10000; }
    // The whole sequence must lie inside s, so a sequence cut short at the end escapes its lead
    // byte.
    bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3Fu);
    }
    // Overlong forms, surrogates and codes past U+10FFFF are not UTF-8: they
    // would come back as other bytes.
    if (ok && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    // On failure only the lead byte is escaped and decoding restarts at the next byte, so good
    // text after a bad byte still decodes. The Latin-1 "\xe9in" yields U+DCE9, then "in".
    if (!ok) {
      out += static_cast<wchar_t>(kEscapeBase + b);
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return CString(std::move(out));
}
