#pragma once
// SampleBuffer: a growable contiguous sequence of signed 16-bit samples.
//
// It behaves like std::vector<int16_t> where the program relies on it
// (resize appends zero samples, clear keeps the storage, reserve/push_back
// do not reallocate within the capacity), and differs where speed matters
// for files of hundreds of megabytes:
//  - large storage comes straight from the kernel and is never zero-filled
//    by us where the kernel already handed it out zeroed: growing into
//    never-used storage costs nothing until the samples are written;
//  - growth beyond the capacity moves the pages (mremap) instead of copying;
//  - the storage can be a private mapping of a file's samples
//    (AdoptFileMapping): reads see the file's pages, a write copies the page
//    it touches for this buffer alone (the file never changes), and growing
//    beyond the capacity moves to storage of its own.
// Allocation failure throws std::bad_alloc and leaves the buffer unchanged.

#include <cstddef>
#include <cstdint>

class SampleBuffer {
 public:
  using value_type = std::int16_t;

  SampleBuffer() noexcept = default;
  ~SampleBuffer();
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  SampleBuffer(SampleBuffer&& other) noexcept;
  SampleBuffer& operator=(SampleBuffer&& other) noexcept;

  std::size_t size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  std::size_t capacity() const noexcept { return m_capacity; }
  // Writable access marks the whole sequence as written (see
  // ZeroTailStart); the loader's bulk read uses RawStorage instead.
  std::int16_t* data() noexcept {
    NoteWritten(m_size);
    return m_data;
  }
  const std::int16_t* data() const noexcept { return m_data; }
  std::int16_t& operator[](std::size_t i) noexcept {
    NoteWritten(i + 1);
    return m_data[i];
  }
  std::int16_t operator[](std::size_t i) const noexcept { return m_data[i]; }
  const std::int16_t* begin() const noexcept { return m_data; }
  const std::int16_t* end() const noexcept { return m_data + m_size; }

  // Empties the sequence; the storage stays allocated.
  void clear() noexcept { m_size = 0; }
  // Makes room for n samples without changing the length.
  void reserve(std::size_t n);
  // Sets the length to n; samples appended by growing are zero.
  void resize(std::size_t n);
  void push_back(std::int16_t v) {
    if (m_size == m_capacity) Grow(m_size + 1);
    m_data[m_size++] = v;
    NoteWritten(m_size);
  }
  // Replaces the content with a copy of n samples, in one bulk copy.
  void Assign(const std::int16_t* src, std::size_t n);
  // Sets the length to n without writing anything: the caller fills all n
  // samples at once.
  std::int16_t* ResizeForOverwrite(std::size_t n);
  // Sets the length to n within the current capacity (reserve first; this
  // never allocates), makes samples [written, n) zero, and returns the
  // storage for the caller to fill samples [0, written).
  std::int16_t* PrepareOverwrite(std::size_t n, std::size_t written) noexcept;

  // Samples from this index to the end are zero because their storage has
  // never been written since the system handed it out. Readers may skip
  // them; a header that claims far more data than its file holds leaves a
  // long such tail, which then costs neither time nor memory.
  std::size_t ZeroTailStart() const noexcept { return m_size < m_pristineFrom ? m_size : m_pristineFrom; }
  // Storage for a bulk write that reports what it wrote with NoteWritten.
  std::int16_t* RawStorage() noexcept { return m_data; }
  // Records that samples [0, count) may have been written.
  void NoteWritten(std::size_t count) noexcept {
    if (count > m_pristineFrom) m_pristineFrom = count;
  }
  // Gives back all storage.
  void Release() noexcept;

  // Replaces the storage with a private mapping of sampleCount samples that
  // start at byte dataOffset (even) of the open file fd, of which the file
  // holds presentBytes: those read the file's bytes, the rest zero. The
  // pages are not read here (see MappedFileBytes). False, with nothing
  // changed, when the system refuses the mapping; the caller then reads
  // the file instead.
  bool AdoptFileMapping(int fd, std::uint64_t dataOffset, std::size_t sampleCount, std::uint64_t presentBytes) noexcept;
  // Mapped storage of a file that grew (a recording still being written):
  // the store becomes sampleCount samples (at least its length) of the same
  // file, fd, whose samples start at dataOffset as when it was adopted and
  // of which the file now holds presentBytes. The pages already mapped stay
  // (moved whole where the store needs more room, with any page this store
  // wrote): nothing of the file is read again, and only the file's pages
  // past them are mapped. False, with nothing changed, when the storage
  // does not map a file, a cut or a shorter length is asked for, or the
  // system refuses.
  bool ExtendFileMapping(int fd, std::uint64_t dataOffset, std::size_t sampleCount, std::uint64_t presentBytes) noexcept;
  // True while the storage maps a file.
  bool MapsFile() const noexcept { return m_fileBytes != 0; }
  // Mapped storage: the samples' bytes from `from` on that the mapping
  // takes from the file become zero, as if the file had ended there; the
  // zero tail starts there. The pages from the next page boundary on are
  // exchanged for fresh zero pages.
  void CutFileAt(std::size_t from) noexcept;
  // Storage far larger than n samples need (over 64 MiB and more than four
  // times n) is exchanged for storage sized for n, keeping the first n
  // samples; otherwise nothing changes. A viewer that showed an hour-long
  // recording does not keep its memory once a short file replaces it.
  // Best effort: the smaller storage is had before the large one goes, and
  // when it cannot be had the large one is kept and nothing changes.
  void Fit(std::size_t n);

 private:
  void Grow(std::size_t atLeast);
  void Reallocate(std::size_t newCapacity);
  // Moves the samples of a file's mapping to storage of their own, of at
  // least `capacity` samples.
  void MoveToOwnStorage(std::size_t capacity);

  std::int16_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
  std::size_t m_mappedBytes = 0;  // 0: storage from malloc
  // Mapped storage starts this many bytes before m_data (a file's samples
  // need not start on a page boundary).
  std::size_t m_mapOffset = 0;
  // Bytes from the start of the mapping that map a file; 0: none.
  std::size_t m_fileBytes = 0;
  // Samples at and beyond this index have never been written since the
  // kernel handed the pages out, so they read zero.
  std::size_t m_pristineFrom = 0;
};
