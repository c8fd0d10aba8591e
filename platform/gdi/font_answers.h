#pragma once
// A small per-user cache of fontconfig's answers, so that a process can open
// the face a name matches without fontconfig parsing its whole
// configuration first (about 12 ms, the largest part of a short run's
// start-up).
//
// One answer is the file and the face index in it of the face a name at a
// pixel size matched (the first of fontconfig's candidates that FreeType
// opened). It is kept together with everything the answer depends on:
// - fontconfig's and FreeType's versions and the program's name (which
//   configuration rules may test);
// - the environment fontconfig reads for its configuration and the default
//   language (XDG_CACHE_HOME is not among them: it only places fontconfig's
//   own caches, which are derived from the font folders, and those are
//   checked themselves);
// - the device, inode, size and modification time (to the nanosecond) of
//   every configuration file and folder fontconfig loaded, the folders
//   holding them, the user's configuration files fontconfig would include
//   (recorded as absent when they are), every font folder (a folder's
//   modification time changes when a font comes or goes in it) and the font
//   file itself.
// Each use stats all of that again (no parsing); any difference and the
// answer is not used. Fontconfig's cache folders need no check: fontconfig
// itself trusts a cache while its font folder's modification time is
// unchanged, and those times are checked here.
//
// The file is $XDG_CACHE_HOME/tessival/fonts-PROGRAM (~/.cache without
// XDG_CACHE_HOME; no cache without either). The tessival folder is used
// (read or written) only when it is a folder, not a link, of this user,
// writable by nobody else. The file is read only when it is a regular file
// of this user and at most kMaxBytes long, and used only when it parses
// whole with its checksum right; it is written to a scratch file renamed
// over it (mode 0600, folders made 0700). Paths are kept escaped (%XX for
// controls, space and '%') and unescaped before each stat. An answer whose
// font path names anything but a regular file is refused before it is
// opened. A cache that cannot be read or written changes nothing but
// speed; deleting it is always safe.

#include <optional>
#include <string>

namespace fontanswers {

struct Answer {
  std::string path;
  int index = 0;
};

// What answers depend on that can be read without fontconfig's
// configuration: versions, program and environment, as text.
std::string Context(const std::string& freetypeVersion);

// The cached answer for the family (UTF-8) at this pixel size, when there is
// one and nothing it depends on has changed.
std::optional<Answer> Look(const std::string& context, const std::string& family, int pixels);

// Records fontconfig's answer. context: Context() as it was when fontconfig
// loaded its configuration (the configuration the answer came from), which
// must be loaded now; nothing is recorded when the environment has changed
// since. Failures are ignored.
void Remember(const std::string& context, const std::string& freetypeVersion, const std::string& family, int pixels,
              const Answer& answer);

// The cache file of this process, or "" when there is none.
std::string CachePath();

}  // namespace fontanswers
