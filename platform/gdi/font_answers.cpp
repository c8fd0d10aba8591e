#include "platform/gdi/font_answers.h"

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

namespace fontanswers {

namespace {

// A cache file longer than this is not read (a real one is a few KiB).
constexpr std::size_t kMaxBytes = std::size_t{256} << 10;
// Answers kept in one file; the oldest go first.
constexpr std::size_t kMaxAnswers = 32;

constexpr std::string_view kHeader = "tessival font answers 1\n";

// What fontconfig reads from the environment for its configuration, its
// default language (FC_LANG, else the locale's), its users' files, and
// which of its caches it takes for current (SOURCE_DATE_EPOCH). Debugging
// switches (FC_DEBUG, FC_DBG_MATCH_FILTER) and the ones that only say where
// and how its caches are kept (XDG_CACHE_HOME, FONTCONFIG_USE_MMAP) are
// left out.
constexpr const char* kEnvironment[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FC_LANG",
                                        "LC_ALL",          "LC_CTYPE",        "LANG",               "HOME",
                                        "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "SOURCE_DATE_EPOCH"};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Bytes that would break a line or a field (controls, space, '%') as %XX.
std::string Escape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The file's identity and state, or "absent".
std::string Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "absent";
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%llu %llu %lld %lld %ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  return buffer;
}

// The name fontconfig knows this program by: the executable's file name.
std::string ProgramName() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string(program_invocation_name);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The path of the folder the cache lives in; "" for none.
std::string FolderPath() {
  std::string base = Env("XDG_CACHE_HOME");
  if (!Absolute(base)) {
    const std::string home = Env("HOME");
    if (!Absolute(home)) return "";
    base = home + "/.cache";
  }
  return base + "/tessival";
}

// The cache folder, open, when it is a folder (not a link to one) of this
// user that neither group nor others may write to: a folder someone else
// controls could hand us any answer, or take what we write. Made first
// (0700, its parent too) when make is set. -1 for none.
int OpenFolder(bool make) {
  const std::string folder = FolderPath();
  if (folder.empty()) return -1;
  if (make) {
    const std::string base = folder.substr(0, folder.size() - std::string_view("/tessival").size());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Closes a folder opened by OpenFolder at the end of a scope.
struct FolderFd {
  int fd;
  explicit FolderFd(bool make) : fd(OpenFolder(make)) {}
  ~FolderFd() {
    if (fd >= 0) ::close(fd);
  }
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
};

// The cache file's name in the folder: one per program; "" for a program
// name that does not make a plain file name.
std::string FileName() {
  const std::string program = ProgramName();
  if (program.empty() || program.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+") !=
                             std::string::npos) {
    return "";
  }
  return "fonts-" + program;
}

// The cache file's text, when it is a regular file of this user no longer
// than kMaxBytes, whose checksum line is right; without its checksum line.
std::optional<std::string> ReadCache(int folder, const std::string& name) {
  if (folder < 0 || name.empty()) return std::nullopt;
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            static_cast<std::uint64_t>(st.st_size) <= kMaxBytes;
  if (ok) {
    text.resize(static_cast<std::size_t>(st.st_size) + 1);  // one more: a file grown since is refused
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == static_cast<std::size_t>(st.st_size);
    text.resize(got);
  }
  ::close(fd);
  if (!ok || text.empty() || text.back() != '\n') return std::nullopt;
  const std::size_t last = text.rfind('\n', text.size() - 2);
  const std::size_t lastStart = last == std::string::npos ? 0 : last + 1;
  const std::string_view end = std::string_view(text).substr(lastStart);
  char expected[32];
  std::snprintf(expected, sizeof expected, "end %016llx\n",
                static_cast<unsigned long long>(Fnv1a(std::string_view(text).substr(0, lastStart))));
  if (end != expected) return std::nullopt;
  text.resize(lastStart);
  return text;
}

// A cache file taken apart: its context, its dependency lines ("file PATH
// STATE") and its answers ("font PIXELS FAMILY INDEX PATH STATE").
struct Parsed {
  std::string context;
  std::vector<std::string> files;
  std::vector<std::string> fonts;
};

std::optional<Parsed> Parse(const std::string& text) {
  Parsed p;
  std::size_t at = 0;
  bool inContext = true;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) return std::nullopt;
    const std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (line.rfind("file ", 0) == 0) {
      inContext = false;
      if (!p.fonts.empty()) return std::nullopt;
      p.files.push_back(line);
    } else if (line.rfind("font ", 0) == 0) {
      inContext = false;
      p.fonts.push_back(line);
    } else if (inContext) {
      p.context += line;
      p.context += '\n';
    } else {
      return std::nullopt;
    }
  }
  if (p.files.empty()) return std::nullopt;  // there are always configuration files
  return p;
}

// Undoes Escape; nullopt for a malformed escape.
std::optional<std::string> Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Whether a "file PATH STATE" line still holds.
bool Holds(const std::string& line) {
  const std::size_t space = line.find(' ', 5);
  if (space == std::string::npos) return false;
  const std::optional<std::string> path = Unescape(std::string_view(line).substr(5, space - 5));
  return path && line.compare(space + 1, std::string::npos, Stat(*path)) == 0;
}

std::string FontKey(const std::string& family, int pixels) {
  return "font " + std::to_string(pixels) + " " + Escape(family) + " ";
}

// Every file and folder the loaded configuration's answers depend on.
std::vector<std::string> Dependencies() {
  std::set<std::string> paths;
  const auto add = [&paths](FcStrList* list) {
    if (!list) return;
    while (const FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
  };
  add(FcConfigGetConfigFiles(nullptr));
  // The folders holding configuration files: a file dropped next to them
  // (an optional include such as local.conf) changes their times.
  std::set<std::string> parents;
  for (const std::string& p : paths) {
    const std::size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0) parents.insert(p.substr(0, slash));
  }
  paths.insert(parents.begin(), parents.end());
  add(FcConfigGetConfigDirs(nullptr));
  add(FcConfigGetFontDirs(nullptr));
  // The user's own configuration, which the usual system configuration
  // includes when it is there.
  const std::string home = Env("HOME");
  std::string config = Env("XDG_CONFIG_HOME");
  if (!Absolute(config) && Absolute(home)) config = home + "/.config";
  if (Absolute(config)) {
    paths.insert(config + "/fontconfig");
    paths.insert(config + "/fontconfig/conf.d");
    paths.insert(config + "/fontconfig/fonts.conf");
  }
  if (Absolute(home)) {
    paths.insert(home + "/.fonts.conf");
    paths.insert(home + "/.fonts.conf.d");
  }
  std::vector<std::string> lines;
  for (const std::string& p : paths) lines.push_back("file " + Escape(p) + " " + Stat(p));
  return lines;
}

// Writes the file whole or not at all: a scratch file in the same folder
// (mode 0600, a name nobody else holds), renamed over the name.
bool WriteAtomically(int folder, const std::string& name, const std::string& text) {
  std::string scratch;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08llx",
                  static_cast<unsigned long long>(
                      Fnv1a(std::to_string(::getpid()) + " " + std::to_string(now.tv_sec) + " " +
                            std::to_string(now.tv_nsec) + " " + std::to_string(attempt)) &
                      0xFFFFFFFFull));
    scratch = name + suffix;
    fd = ::openat(folder, scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  std::size_t put = 0;
  bool ok = true;
  while (ok && put < text.size()) {
    const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) put += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::renameat(folder, scratch.c_str(), folder, name.c_str()) == 0;
  if (!ok) ::unlinkat(folder, scratch.c_str(), 0);
  return ok;
}

// Whether path names a regular file (after links): an answer naming
// anything else (a pipe, a device, a folder) is never opened.
bool RegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string Context(const std::string& freetypeVersion) {
  std::string text(kHeader);
  text += "fontconfig " + std::to_string(FcGetVersion()) + "\n";
  text += "freetype " + Escape(freetypeVersion) + "\n";
  text += "program " + Escape(ProgramName()) + "\n";
  for (const char* name : kEnvironment) {
    const char* v = std::getenv(name);
    text += "env ";
    text += name;
    text += v ? " =" + Escape(v) : std::string(" -");
    text += '\n';
  }
  return text;
}

std::string CachePath() {
  const FolderFd folder(false);
  const std::string name = FileName();
  if (folder.fd < 0 || name.empty()) return "";
  return FolderPath() + "/" + name;
}

std::optional<Answer> Look(const std::string& context, const std::string& family, int pixels) {
  const FolderFd folder(false);
  const std::optional<std::string> text = ReadCache(folder.fd, FileName());
  if (!text) return std::nullopt;
  const std::optional<Parsed> parsed = Parse(*text);
  if (!parsed || parsed->context != context) return std::nullopt;
  const std::string key = FontKey(family, pixels);
  const std::string* entry = nullptr;
  for (const std::string& line : parsed->fonts) {
    if (line.rfind(key, 0) == 0) entry = &line;
  }
  if (!entry) return std::nullopt;
  for (const std::string& line : parsed->files) {
    if (!Holds(line)) return std::nullopt;
  }
  // "INDEX PATH STATE" after the key.
  const std::string rest = entry->substr(key.size());
  const std::size_t space1 = rest.find(' ');
  if (space1 == std::string::npos || space1 == 0 || space1 > 6) return std::nullopt;
  const std::size_t space2 = rest.find(' ', space1 + 1);
  if (space2 == std::string::npos) return std::nullopt;
  Answer answer;
  for (std::size_t i = 0; i < space1; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    answer.index = answer.index * 10 + (rest[i] - '0');
  }
  const std::optional<std::string> path = Unescape(std::string_view(rest).substr(space1 + 1, space2 - space1 - 1));
  if (!path || !Absolute(*path) || !RegularFile(*path)) return std::nullopt;
  if (rest.compare(space2 + 1, std::string::npos, Stat(*path)) != 0) return std::nullopt;
  answer.path = *path;
  return answer;
}

void Remember(const std::string& context, const std::string& freetypeVersion, const std::string& family, int pixels,
              const Answer& answer) {
  // An environment changed since fontconfig started may not give this answer.
  if (context != Context(freetypeVersion)) return;
  const FolderFd folder(true);
  const std::string name = FileName();
  if (folder.fd < 0 || name.empty()) return;
  const std::string state = Stat(answer.path);
  if (state == "absent" || !RegularFile(answer.path)) return;
  const std::vector<std::string> files = Dependencies();
  const std::string key = FontKey(family, pixels);
  std::vector<std::string> fonts;
  // The answers already there for the same configuration, in the same state.
  if (const std::optional<std::string> old = ReadCache(folder.fd, name)) {
    if (const std::optional<Parsed> parsed = Parse(*old); parsed && parsed->context == context && parsed->files == files) {
      for (const std::string& line : parsed->fonts) {
        if (line.rfind(key, 0) != 0) fonts.push_back(line);
      }
    }
  }
  fonts.push_back(key + std::to_string(answer.index) + " " + Escape(answer.path) + " " + state);
  if (fonts.size() > kMaxAnswers) fonts.erase(fonts.begin(), fonts.end() - static_cast<std::ptrdiff_t>(kMaxAnswers));
  std::string text = context;
  for (const std::string& line : files) text += line + "\n";
  for (const std::string& line : fonts) text += line + "\n";
  char end[32];
  std::snprintf(end, sizeof end, "end %016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
  text += end;
  if (text.size() <= kMaxBytes) WriteAtomically(folder.fd, name, text);
}

}  // namespace fontanswers
