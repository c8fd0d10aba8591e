#pragma once
// A file's bytes, read by offset: the one way the viewer's loader and the
// render tool's stream read a regular file, and the page requests that go
// with reading it.

#include <cstddef>
#include <cstdint>

#include "audio/wav_chunks.h"

// One regular file open for reading only.
//
// Threads: ReadAt may be called from several threads at once, for any
// ranges, overlapping or not: each call is a pread loop on the one
// descriptor, which has no position to share, and reads nothing of this
// object but what never changes while it is open. size() and SizeNow() may
// be called alongside. Opening, Close, moving and destroying are for one
// thread, while no other thread uses the object.
class FileSource final : public ByteSource {
 public:
  // Offsets from this on read nothing: far beyond any file, and a read that
  // starts below it cannot carry pread's offset past its range.
  static constexpr std::uint64_t kMaxOffset = std::uint64_t{0x7FFFFFFFFFFFFFFF} / 2;

  enum class Ownership { kOwned, kBorrowed };

  FileSource() noexcept = default;
  // Opens path for reading only; is_open() is false when it cannot be opened
  // or is not a regular file (a directory, a device, a FIFO: the open of a
  // FIFO returns at once instead of waiting for a writer). Other programs
  // keep full access to the file.
  explicit FileSource(const char* path) noexcept;
  // The file open on fd, which the caller knows to be regular, from byte
  // `start` of it on: offset 0 of ReadAt is byte start (standard input
  // opened on a file is read from where its position stands). size is the
  // bytes from start to the end. A borrowed fd stays open when this closes.
  FileSource(int fd, Ownership ownership, std::uint64_t start, std::uint64_t size) noexcept;
  ~FileSource() { Close(); }
  FileSource(FileSource&& other) noexcept;
  FileSource& operator=(FileSource&& other) noexcept;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool is_open() const noexcept { return m_fd >= 0; }
  // Closes an owned descriptor; the object is then not open.
  void Close() noexcept;
  int fd() const noexcept { return m_fd; }
  // The bytes from start to the end when the file was opened.
  std::uint64_t size() const noexcept { return m_size; }
  // The same, as the file is now (another program may have cut it or
  // written more); false, with nothing set, when the system cannot say.
  bool SizeNow(std::uint64_t& size) const noexcept;

  // Reads up to count bytes at offset into dst; returns how many arrived:
  // count, or fewer where the file ends or the system reports an error
  // (an interrupted read is retried). Nothing at kMaxOffset and beyond.
  std::size_t ReadAt(void* dst, std::size_t count, std::uint64_t offset) override;

 private:
  int m_fd = -1;
  bool m_owned = false;
  std::uint64_t m_start = 0;
  std::uint64_t m_size = 0;
};

// What identifies a file and its state for a watcher: the same file under
// the same name with the same contents has the same stamp. Another file put
// in place under the name (an editor's save by rename) changes the device
// or inode; a write, a cut or an extension changes the size or the
// modification time, and, as every change does, the status change time,
// which no program can set back (a rewrite of the same size whose
// modification time is put back with `touch -r` still moves it). Times in
// nanoseconds since the epoch.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file open on fd, or of the file the name path leads to
// now; false, with nothing set, when the system cannot say (for a path: no
// such file any more).
bool StampOf(int fd, FileStamp& stamp) noexcept;

// Whether bytes [offset, offset + bytes) of the file open on fd look to be
// in the page cache already: a byte at each of 16 places across them can
// be read without waiting for the disk. True where the system cannot say.
// A read from memory goes faster on two threads; one from a disk does not,
// and on one thread the file's start arrives first.
bool LooksInPageCache(int fd, std::uint64_t offset, std::uint64_t bytes) noexcept;
bool StampOf(const char* path, FileStamp& stamp) noexcept;

// Asking the system for pages of a mapping ahead of their use: one call for
// a run of pages instead of a fault at each. The run starts at the page
// boundary at or before begin and ends with the page that holds the byte
// before begin + bytes.
//
// A mapping of a file: its pages are read in (the page cache's own, shared
// until written). False when the system refuses: the file no longer
// reaches that far (another program cut it), or the system does not know
// the request (Linux before 5.14).
bool PopulateFilePages(const void* begin, std::size_t bytes) noexcept;
// A mapping of a file of which a few scattered pages will be read (the
// samples at the ends of a picture's columns): each fault reads its own
// page instead of the pages around it. Best effort.
void AdviseScatteredReads(const void* begin, std::size_t bytes) noexcept;
// A mapping of a file: its pages in [begin, begin + bytes) are asked for
// now, to be read while the caller goes on (many requests in flight at
// once instead of one fault waiting after another). Best effort.
void PrefetchFilePages(const void* begin, std::size_t bytes) noexcept;
// Fresh storage about to be written: its pages are handed out at once.
// Best effort; where refused, the writes fault them in one at a time.
void PopulateFreshPages(void* begin, std::size_t bytes) noexcept;
