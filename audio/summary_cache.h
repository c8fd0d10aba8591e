#pragma once
// A per-user cache of WAV files' peak summaries, so that the next open of a
// file draws its overview without reading every sample again.
//
// Where: $XDG_CACHE_HOME/tessival/ ($HOME/.cache/tessival/ without it; no
// cache without either, or with TESSIVAL_NO_CACHE set to anything but
// "" or "0"). The folder is made 0700; it is used only when it and the
// folder above it are folders (not symbolic links) of this user that
// neither group nor others may write to. Entries are files "peaks-" and 16
// hex digits, named after a hash of the file's device and inode (never its
// path), mode 0600, written to a scratch file in the folder (O_EXCL,
// O_NOFOLLOW) and renamed over the entry; read with O_NOFOLLOW, only when a
// regular file of this user.
//
// What an entry holds (the byte table is in the README): the file's stamp
// (device, inode, size, modification and change times in nanoseconds), the
// layout its samples were read with (header image, data offset, sample
// count), checksums of the bytes before the samples and of the first and
// last 64 KiB of them, the path it was opened by (for trimming), each
// channel's fine summary level (the extremes of every whole 256-sample
// block below the zero tail: 4 bytes per 256 samples), and a checksum of
// the entry itself.
//
// An entry is used only for the same file unchanged: the stamp the caller
// took when it opened the file equal to the kept one, the same layout, and
// the three checksums of the file's bytes as they are now equal too (a
// rewrite of the same size with its modification time put back still moves
// the change time). A damaged, truncated, foreign or other-version entry is
// not used; the next Store replaces it. Every count in an entry is bounded
// by the file's size before anything is allocated for it.
//
// Bounded: after each Store the folder's entries are trimmed to the cap
// (oldest use first: an entry's modification time is set at each use), and
// entries whose file no longer exists under the path they were stored for
// (or is another file there) are removed; an entry larger than 2% of its
// file is not written. The folder's other files (the font answers) are left
// alone.
//
// Never needed: whatever fails (no folder, a folder refused, a full disk, a
// damaged entry) costs only the speed a kept summary would have given.
//
// Threads: a SummaryCache holds only its folder's name and limits; Load,
// Store and Trim may run on any thread, several at once, in this and other
// processes: writes go through scratch files renamed into place, so a
// reader sees an entry whole or not at all. The FileSource they read is
// read with ReadAt only (see FileSource).

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/file_source.h"
#include "audio/peak_summary.h"
#include "audio/sample_channel.h"
#include "audio/wav_layout.h"

class SummaryCache {
 public:
  // The entries together stay below this.
  static constexpr std::uint64_t kDefaultCapBytes = std::uint64_t{256} << 20;
  // Bumped whenever the entry's bytes change meaning.
  static constexpr std::uint32_t kFormatVersion = 1;
  // The stretches of the file whose checksums are kept: the bytes before the
  // samples (at most this many, from the start), and this many bytes at
  // each end of the samples.
  static constexpr std::size_t kCheckedBytes = std::size_t{64} << 10;
  // An entry is at most this part of its file's size (in per cent).
  static constexpr std::uint64_t kMaxEntryPercent = 2;

  // One channel's fine level: `blocks` extremes at mins and maxs.
  struct FineLevel {
    const std::int16_t* mins = nullptr;
    const std::int16_t* maxs = nullptr;
    std::size_t blocks = 0;
  };

  // The user's cache, as described above; off when there is none.
  static SummaryCache ForUser();
  // A cache in folder, which is made (0700) when missing; its parent must
  // exist and pass the same checks. capBytes: the entries' total at most.
  explicit SummaryCache(std::string folder, std::uint64_t capBytes = kDefaultCapBytes);
  // A cache that keeps nothing and finds nothing.
  SummaryCache() = default;

  bool IsOff() const { return m_folder.empty(); }
  const std::string& Folder() const { return m_folder; }

  // The whole blocks Build gives channel `channel` of a file of fileSize
  // bytes read with layout: those below the zero tail of the samples the
  // file holds (a header may claim more). 0 for a channel the layout lacks.
  static std::size_t FineBlocks(const WavLayout& layout, std::uint64_t fileSize, int channel);

  // Restores peaks[c] for channels[c] (c below the layout's channel count)
  // from the kept entry of the file open as `file`, whose stamp the caller
  // took when it opened it (StampOf on its descriptor) and read layout from.
  // True when every channel's summary was restored; false, with the
  // summaries left empty, when there is no valid entry.
  bool Load(FileSource& file, const FileStamp& stamp, const WavLayout& layout, const SampleChannel* const channels[2],
            PeakSummary* const peaks[2]) const;

  // Keeps the fine levels of a file's channels, found from its samples as
  // read with layout from `file` after its stamp was taken (a file changed
  // since has another stamp, so the entry will not be used). path: the name
  // the file was opened by (made absolute here), for trimming. Then trims
  // the folder. Failures are ignored.
  void Store(FileSource& file, const FileStamp& stamp, const WavLayout& layout, const FineLevel levels[2],
             const std::string& path) const;
  // The same from finished summaries (their FineMins and FineMaxs).
  void Store(FileSource& file, const FileStamp& stamp, const WavLayout& layout, const PeakSummary* const peaks[2],
             const std::string& path) const;

  // Removes entries whose file is gone or replaced, stale scratch files,
  // then the least recently used entries beyond the cap.
  void Trim() const;

 private:
  std::string m_folder;
  std::uint64_t m_cap = kDefaultCapBytes;
};
