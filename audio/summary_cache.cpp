#include "audio/summary_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The entry's fixed part: offsets of its fields (all little-endian).
constexpr char kMagic[8] = {'T', 'S', 'V', 'P', 'E', 'A', 'K', 'S'};
constexpr std::size_t kAtVersion = 8;
constexpr std::size_t kAtFixedSize = 12;
constexpr std::size_t kAtDevice = 16;
constexpr std::size_t kAtInode = 24;
constexpr std::size_t kAtSize = 32;
constexpr std::size_t kAtModified = 40;
constexpr std::size_t kAtChanged = 48;
constexpr std::size_t kAtDataOffset = 56;
constexpr std::size_t kAtSamples = 64;
constexpr std::size_t kAtHeader = 72;
constexpr std::size_t kAtChannels = 116;
constexpr std::size_t kAtSumBefore = 120;
constexpr std::size_t kAtSumFirst = 128;
constexpr std::size_t kAtSumLast = 136;
constexpr std::size_t kAtBlocks = 144;  // two counts, one per channel
constexpr std::size_t kAtPathLength = 160;
constexpr std::size_t kFixedSize = 164;
static_assert(kAtHeader + sizeof(WAVHeader) == kAtChannels);
// A longer path is not kept (the entry is not written).
constexpr std::size_t kMaxPath = 4096;
// The path takes an even count of bytes (a zero after an odd one), so that
// the summaries after it are 16-bit values at even offsets, used in place.
constexpr std::uint64_t PathRoom(std::uint64_t length) { return length + (length & 1); }
// Scratch files left by a process that ended during a write go after this.
constexpr auto kStaleScratch = std::chrono::hours(1);
constexpr const char* kEntryPrefix = "peaks-";
constexpr const char* kScratchPrefix = ".peaks-";

// A 64-bit checksum, eight bytes a step (a byte-wise one costs four times
// as long on a large entry). Not a defence against a forger: the folder is
// the user's own; it finds damage and foreign files.
std::uint64_t Checksum(const void* data, std::size_t n, std::uint64_t seed = 0) {
  constexpr std::uint64_t kA = 0x9E3779B97F4A7C15u;
  constexpr std::uint64_t kB = 0xBF58476D1CE4E5B9u;
  std::uint64_t h = seed ^ (n * kA);
  const auto* p = static_cast<const unsigned char*>(data);
  auto step = [&](std::uint64_t w) {
    h ^= w * kB;
    h = ((h << 31) | (h >> 33)) * kA;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    step(w);
  }
  if (i < n) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i);
    step(w ^ 0xFF);
  }
  h ^= h >> 30;
  h *= kB;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBu;
  return h ^ (h >> 31);
}

std::uint64_t Get64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
std::uint32_t Get32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Put64(unsigned char* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
void Put32(unsigned char* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

std::string Hex(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int k = 15; k >= 0; --k, v >>= 4) s[static_cast<std::size_t>(k)] = kDigits[v & 15];
  return s;
}

// The entry's name: from the file's identity, never its path.
std::string EntryName(const FileStamp& stamp) {
  const std::uint64_t id[2] = {stamp.device, stamp.inode};
  return kEntryPrefix + Hex(Checksum(id, sizeof id, 0x7465737369766C));
}

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// A folder of this user, not a link, that neither group nor others may
// write to.
bool Private(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Closes a descriptor at the end of a scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The cache folder, open, when it and its parent pass the checks; made
// first when missing (0700) if make is set. -1 for none.
int OpenFolder(const std::string& folder, bool make) {
  if (folder.empty() || folder[0] != '/') return -1;
  const std::size_t slash = folder.find_last_of('/');
  const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  const std::string leaf = folder.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return -1;
  const Fd up(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (up.fd < 0 || !Private(up.fd)) return -1;
  if (make && ::mkdirat(up.fd, leaf.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = ::openat(up.fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!Private(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads exactly n bytes at offset; false when fewer arrive.
bool ReadWhole(int fd, void* dst, std::size_t n, std::uint64_t offset) {
  auto* p = static_cast<char*>(dst);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteWhole(int fd, const void* src, std::size_t n) {
  const auto* p = static_cast<const char*>(src);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// The checksums of the file's bytes that an entry keeps: before the
// samples, and the first and last stretch of the sample bytes it holds.
struct FileSums {
  std::uint64_t before = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

std::uint64_t SumOfBytes(FileSource& file, std::uint64_t offset, std::size_t count, std::vector<char>& buffer) {
  buffer.resize(count);
  const std::size_t got = count ? file.ReadAt(buffer.data(), count, offset) : 0;
  // What did not arrive (the file was cut since) makes another sum.
  return Checksum(buffer.data(), got, count);
}

// The sample bytes the file holds, of those its layout claims.
std::uint64_t PresentBytes(const WavLayout& layout, std::uint64_t fileSize) {
  const std::uint64_t claimed = std::uint64_t{WavSampleCount(layout, fileSize)} * sizeof(std::int16_t);
  const std::uint64_t there = fileSize > layout.dataOffset ? fileSize - layout.dataOffset : 0;
  return std::min(claimed, there);
}

FileSums SumsOf(FileSource& file, const WavLayout& layout, std::uint64_t fileSize) {
  std::vector<char> buffer;
  const std::uint64_t present = PresentBytes(layout, fileSize);
  const std::size_t edge = static_cast<std::size_t>(std::min<std::uint64_t>(present, SummaryCache::kCheckedBytes));
  FileSums s;
  s.before = SumOfBytes(file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(layout.dataOffset, SummaryCache::kCheckedBytes)), buffer);
  s.first = SumOfBytes(file, layout.dataOffset, edge, buffer);
  s.last = SumOfBytes(file, layout.dataOffset + present - edge, edge, buffer);
  return s;
}

std::string Environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The stamp and path an entry's fixed part records; false when the part is
// not an entry of this version.
struct Recorded {
  FileStamp stamp;
  std::size_t pathLength = 0;
};
bool ParseFixed(const unsigned char* p, Recorded& r) {
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0 || Get32(p + kAtVersion) != SummaryCache::kFormatVersion ||
      Get32(p + kAtFixedSize) != kFixedSize)
    return false;
  r.stamp.device = Get64(p + kAtDevice);
  r.stamp.inode = Get64(p + kAtInode);
  r.stamp.size = Get64(p + kAtSize);
  r.stamp.modifiedNs = static_cast<std::int64_t>(Get64(p + kAtModified));
  r.stamp.changedNs = static_cast<std::int64_t>(Get64(p + kAtChanged));
  r.pathLength = Get32(p + kAtPathLength);
  return r.pathLength <= kMaxPath;
}

}  // namespace

SummaryCache SummaryCache::ForUser() {
  const std::string off = Environment("TESSIVAL_NO_CACHE");
  if (!off.empty() && off != "0") return SummaryCache();
  std::string base = Environment("XDG_CACHE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') return SummaryCache();
    base = home + "/.cache";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The cache root is made as the font answers make it: 0700.
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return SummaryCache();
  return SummaryCache(base + "/tessival");
}

SummaryCache::SummaryCache(std::string folder, std::uint64_t capBytes) : m_folder(std::move(folder)), m_cap(capBytes) {}

std::size_t SummaryCache::FineBlocks(const WavLayout& layout, std::uint64_t fileSize, int channel) {
  const unsigned channels = layout.header.numChannels;
  if ((channels != 1 && channels != 2) || channel < 0 || static_cast<unsigned>(channel) >= channels) return 0;
  // The store's zero tail starts after the last sample the file holds (a
  // last odd byte makes a sample of its own); a channel has the positions
  // below it that are its own.
  const std::uint64_t present = PresentBytes(layout, fileSize);
  const std::uint64_t written = (present + 1) / sizeof(std::int16_t);
  const auto first = static_cast<std::uint64_t>(channel);
  const std::uint64_t mine = written > first ? (written - first - 1) / channels + 1 : 0;
  return static_cast<std::size_t>(mine / PeakSummary::kFineBlock);
}

bool SummaryCache::Load(FileSource& file, const FileStamp& stamp, const WavLayout& layout,
                        const SampleChannel* const channels[2], PeakSummary* const peaks[2]) const {
  const unsigned count = layout.header.numChannels;
  if (IsOff() || !file.is_open() || layout.refusal || (count != 1 && count != 2)) return false;
  const Fd folder(OpenFolder(m_folder, false));
  if (folder.fd < 0) return false;
  const Fd entry(::openat(folder.fd, EntryName(stamp).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (entry.fd < 0) return false;
  struct stat st {};
  if (::fstat(entry.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;

  unsigned char fixed[kFixedSize];
  Recorded recorded;
  if (static_cast<std::uint64_t>(st.st_size) < kFixedSize || !ReadWhole(entry.fd, fixed, kFixedSize, 0) ||
      !ParseFixed(fixed, recorded) || !(recorded.stamp == stamp))
    return false;
  WAVHeader header;
  std::memcpy(&header, fixed + kAtHeader, sizeof header);
  if (Get64(fixed + kAtDataOffset) != layout.dataOffset ||
      Get64(fixed + kAtSamples) != WavSampleCount(layout, stamp.size) ||
      std::memcmp(&header, &layout.header, sizeof header) != 0 || Get32(fixed + kAtChannels) != count)
    return false;
  // The counts must be those the file's size gives: nothing larger is read
  // or allocated.
  std::uint64_t blocks[2] = {Get64(fixed + kAtBlocks), Get64(fixed + kAtBlocks + 8)};
  for (int c = 0; c < 2; ++c)
    if (blocks[c] != FineBlocks(layout, stamp.size, c)) return false;
  const std::uint64_t total = kFixedSize + PathRoom(recorded.pathLength) + 4 * (blocks[0] + blocks[1]) + 8;
  if (static_cast<std::uint64_t>(st.st_size) != total) return false;

  // Read as it is and used in place (storage that is never zero-filled:
  // every byte is read into it).
  const std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[static_cast<std::size_t>(total)]);
  if (!bytes || !ReadWhole(entry.fd, bytes.get(), static_cast<std::size_t>(total), 0) ||
      Checksum(bytes.get(), static_cast<std::size_t>(total) - 8) != Get64(bytes.get() + total - 8))
    return false;
  // The file's bytes as they are now.
  const FileSums sums = SumsOf(file, layout, stamp.size);
  if (sums.before != Get64(bytes.get() + kAtSumBefore) || sums.first != Get64(bytes.get() + kAtSumFirst) ||
      sums.last != Get64(bytes.get() + kAtSumLast))
    return false;

  const unsigned char* at = bytes.get() + kFixedSize + PathRoom(recorded.pathLength);
  for (unsigned c = 0; c < count; ++c) {
    const auto n = static_cast<std::size_t>(blocks[c]);
    const auto* mins = reinterpret_cast<const std::int16_t*>(at);
    const auto* maxs = reinterpret_cast<const std::int16_t*>(at + 2 * n);
    at += 4 * n;
    if (!peaks[c]->Restore(*channels[c], mins, maxs, n)) {
      for (unsigned k = 0; k < count; ++k) peaks[k]->Clear();
      return false;
    }
  }
  // Used now: the last to go when the folder is trimmed.
  ::futimens(entry.fd, nullptr);
  return true;
}

void SummaryCache::Store(FileSource& file, const FileStamp& stamp, const WavLayout& layout,
                         const PeakSummary* const peaks[2], const std::string& path) const {
  FineLevel levels[2];
  for (unsigned c = 0; c < 2 && c < layout.header.numChannels; ++c)
    levels[c] = {peaks[c]->FineMins(), peaks[c]->FineMaxs(), peaks[c]->FineBlocks()};
  Store(file, stamp, layout, levels, path);
}

void SummaryCache::Store(FileSource& file, const FileStamp& stamp, const WavLayout& layout, const FineLevel levels[2],
                         const std::string& path) const {
  const unsigned count = layout.header.numChannels;
  if (IsOff() || !file.is_open() || layout.refusal || (count != 1 && count != 2)) return;
  std::uint64_t blocks[2] = {0, 0};
  for (unsigned c = 0; c < count; ++c) {
    blocks[c] = FineBlocks(layout, stamp.size, static_cast<int>(c));
    if (levels[c].blocks != blocks[c] || (blocks[c] && (!levels[c].mins || !levels[c].maxs))) return;
  }
  std::string where = path;
  if (where.empty()) return;
  if (where[0] != '/') {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return;
    where = real;
    std::free(real);
  }
  if (where.size() > kMaxPath) return;
  const std::uint64_t total = kFixedSize + PathRoom(where.size()) + 4 * (blocks[0] + blocks[1]) + 8;
  if (total * 100 > stamp.size * kMaxEntryPercent) return;  // small files load fast anyway

  const Fd folder(OpenFolder(m_folder, true));
  if (folder.fd < 0) return;
  std::vector<unsigned char> bytes;
  try {
    bytes.assign(static_cast<std::size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  unsigned char* p = bytes.data();
  std::memcpy(p, kMagic, sizeof kMagic);
  Put32(p + kAtVersion, kFormatVersion);
  Put32(p + kAtFixedSize, kFixedSize);
  Put64(p + kAtDevice, stamp.device);
  Put64(p + kAtInode, stamp.inode);
  Put64(p + kAtSize, stamp.size);
  Put64(p + kAtModified, static_cast<std::uint64_t>(stamp.modifiedNs));
  Put64(p + kAtChanged, static_cast<std::uint64_t>(stamp.changedNs));
  Put64(p + kAtDataOffset, layout.dataOffset);
  Put64(p + kAtSamples, WavSampleCount(layout, stamp.size));
  std::memcpy(p + kAtHeader, &layout.header, sizeof layout.header);
  Put32(p + kAtChannels, count);
  const FileSums sums = SumsOf(file, layout, stamp.size);
  Put64(p + kAtSumBefore, sums.before);
  Put64(p + kAtSumFirst, sums.first);
  Put64(p + kAtSumLast, sums.last);
  Put64(p + kAtBlocks, blocks[0]);
  Put64(p + kAtBlocks + 8, blocks[1]);
  Put32(p + kAtPathLength, static_cast<std::uint32_t>(where.size()));
  std::memcpy(p + kFixedSize, where.data(), where.size());
  unsigned char* at = p + kFixedSize + PathRoom(where.size());
  for (unsigned c = 0; c < count; ++c) {
    const auto n = static_cast<std::size_t>(blocks[c]);
    if (n) {
      std::memcpy(at, levels[c].mins, 2 * n);
      std::memcpy(at + 2 * n, levels[c].maxs, 2 * n);
    }
    at += 4 * n;
  }
  Put64(p + total - 8, Checksum(p, static_cast<std::size_t>(total) - 8));

  // A scratch file of its own, renamed over the entry once whole.
  static std::atomic<std::uint64_t> serial{0};
  const std::uint64_t salt[3] = {static_cast<std::uint64_t>(::getpid()), serial.fetch_add(1),
                                 static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  const std::string scratch = kScratchPrefix + Hex(Checksum(salt, sizeof salt)) + ".tmp";
  const int out = ::openat(folder.fd, scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return;
  const bool written = WriteWhole(out, bytes.data(), bytes.size());
  const bool closed = ::close(out) == 0;
  if (!written || !closed || ::renameat(folder.fd, scratch.c_str(), folder.fd, EntryName(stamp).c_str()) != 0) {
    ::unlinkat(folder.fd, scratch.c_str(), 0);
    return;
  }
  Trim();
}

void SummaryCache::Trim() const {
  if (IsOff()) return;
  const Fd folder(OpenFolder(m_folder, false));
  if (folder.fd < 0) return;
  const int listFd = ::dup(folder.fd);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  struct Kept {
    std::string name;
    std::int64_t usedNs;
    std::uint64_t bytes;
  };
  std::vector<Kept> kept;
  std::uint64_t total = 0;
  const auto now = std::chrono::system_clock::now();
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    struct stat st {};
    if (::fstatat(folder.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (StartsWith(name, kScratchPrefix)) {
      const auto modified = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec)));
      if (now - modified > kStaleScratch) ::unlinkat(folder.fd, name, 0);
      continue;
    }
    if (!StartsWith(name, kEntryPrefix)) continue;  // not ours (the font answers)
    // An entry whose file is gone, or is another file under its path now,
    // or that is not an entry of this version, goes.
    bool keep = false;
    const Fd entry(::openat(folder.fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    unsigned char fixed[kFixedSize];
    Recorded recorded;
    if (entry.fd >= 0 && ReadWhole(entry.fd, fixed, kFixedSize, 0) && ParseFixed(fixed, recorded)) {
      std::string path(recorded.pathLength, '\0');
      FileStamp current;
      keep = ReadWhole(entry.fd, path.data(), path.size(), kFixedSize) && path.find('\0') == std::string::npos &&
             StampOf(path.c_str(), current) && current.device == recorded.stamp.device &&
             current.inode == recorded.stamp.inode;
    }
    if (!keep) {
      ::unlinkat(folder.fd, name, 0);
      continue;
    }
    const std::int64_t used = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    kept.push_back({name, used, static_cast<std::uint64_t>(st.st_size)});
    total += static_cast<std::uint64_t>(st.st_size);
  }
  ::closedir(dir);
  if (total <= m_cap) return;
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.usedNs < b.usedNs; });
  for (const Kept& k : kept) {
    if (total <= m_cap) break;
    if (::unlinkat(folder.fd, k.name.c_str(), 0) == 0) total -= k.bytes;
  }
}
