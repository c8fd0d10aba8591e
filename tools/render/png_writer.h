#pragma once
// Writes a picture as an 8-bit RGB PNG, quickly: no row filters and the
// fastest deflate level, which for a waveform on a plain background is a
// fraction of the time of the usual settings at a few kilobytes more, and
// large pictures deflated in bands of rows on all processors at once.
//
// The picture is encoded in full before any file is touched, and a file
// already at the path is replaced only by a complete picture: see
// WriteFileReplacing.

#include <cstdint>
#include <string>
#include <vector>

// pixels: height rows of width 32-bit 0xFFRRGGBB values, encoded into out.
// Returns "" when encoded, otherwise why not. bands: how many bands of rows
// to deflate side by side at most; 0 is one a processor, at most four, and
// fewer where a band would be too small to be worth a thread.
std::string EncodePng(const std::uint32_t* pixels, int width, int height, std::vector<unsigned char>& out,
                      int bands = 0);

// Writes bytes to path; "-" is standard output. A symbolic link is followed
// to the file it leads to. A regular file (or a new one) is written to a
// scratch file beside it and renamed into place, so a failed write leaves
// whatever was there before. Anything else (a pipe, a device), and a file
// in a folder that takes no new file, is written in place; room for the
// bytes is claimed first there, so only a failure part way through the
// write itself can leave a damaged file. Returns "" when written, otherwise
// why not.
std::string WriteFileReplacing(const std::string& path, const std::vector<unsigned char>& bytes);

// EncodePng, then WriteFileReplacing.
std::string WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int bands = 0);

// From now on SIGINT, SIGTERM and SIGHUP first remove the scratch file
// being written, then end the process as they would have (a signal ignored
// at the time of the call stays ignored).
void RemoveScratchFilesOnSignals();

// A new file beside another (its name with ".XXXXXX" made unique), removed
// again unless Commit renames it over the other; while it exists, the
// signals of RemoveScratchFilesOnSignals remove it too. One at a time.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& beside);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // The open file, or -1 when it could not be made (Error() says why).
  int Fd() const { return m_fd; }
  int Error() const { return m_error; }
  const std::string& Name() const { return m_name; }
  // Closes the file and renames it to path: "" when done, otherwise why not
  // (and the scratch file goes).
  std::string Commit(const std::string& path);

 private:
  std::string m_name;
  int m_fd = -1;
  int m_error = 0;
  bool m_committed = false;
};
