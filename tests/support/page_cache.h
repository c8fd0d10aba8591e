#pragma once
// A file's pages in the system's page cache, for tests of what a program
// reads: dropped, and counted.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fixture {

// Drops the file's pages from the page cache (written back first).
inline void EvictFromPageCache(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// The share of the file's pages in the page cache (0 to 1).
inline double ShareInPageCache(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const std::size_t bytes = std::filesystem::file_size(path);
  if (fd < 0 || bytes == 0) return 0.0;
  void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return 0.0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  ::mincore(map, bytes, in.data());
  ::munmap(map, bytes);
  return static_cast<double>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) /
         static_cast<double>(in.size());
}

}  // namespace fixture
