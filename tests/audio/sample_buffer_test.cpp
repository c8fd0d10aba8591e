#include "audio/sample_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

bool AllZero(const SampleBuffer& b, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i)
    if (b[i] != 0) return false;
  return true;
}

TEST(SampleBuffer, GrowingAppendsZeroSamplesAlsoInReusedStorage) {
  // Small (heap) and large (mapped) storage take different paths.
  for (std::size_t big : {std::size_t{1000}, std::size_t{3'000'000}}) {
    SampleBuffer b;
    b.resize(big);
    ASSERT_TRUE(AllZero(b, 0, big));
    for (std::size_t i = 0; i < big; ++i) b[i] = static_cast<std::int16_t>(i | 1);
    b.resize(10);
    EXPECT_EQ(b[9], 9 | 1);
    b.resize(big);  // storage reused: the old samples must not come back
    EXPECT_TRUE(AllZero(b, 10, big)) << big;
    EXPECT_EQ(b[5], 5 | 1);
  }
}

TEST(SampleBuffer, ZeroTailTracksNeverWrittenStorage) {
  SampleBuffer b;
  b.resize(3'000'000);
  EXPECT_EQ(b.ZeroTailStart(), 0u);  // fresh pages: all zero, nothing to copy
  b.RawStorage()[0] = 5;
  b.NoteWritten(1);
  EXPECT_EQ(b.ZeroTailStart(), 1u);
  b[2'000'000] = 9;  // writable access counts as a write
  EXPECT_EQ(b.ZeroTailStart(), 2'000'001u);

  // Preparing for an overwrite of fewer samples clears the written rest.
  b.clear();
  std::int16_t* p = b.PrepareOverwrite(3'000'000, 2);
  p[0] = p[1] = 1;
  EXPECT_TRUE(AllZero(b, 2, 3'000'000));
  EXPECT_EQ(b.ZeroTailStart(), 2'000'001u);
}

TEST(SampleBuffer, PushBackCountsAsWritten) {
  // Appended into never-written storage: readers that skip the zero tail
  // must still see these samples.
  SampleBuffer b;
  b.reserve(3'000'000);
  for (std::int16_t v : {4, -5, 6}) b.push_back(v);
  EXPECT_EQ(b.ZeroTailStart(), 3u);
}

TEST(SampleBuffer, ClearKeepsStorageAndPushBackAfterReserveDoesNotMove) {
  SampleBuffer b;
  b.reserve(4'000'000);
  const auto* p = b.data();
  for (int i = 0; i < 4'000'000; ++i) b.push_back(static_cast<std::int16_t>(i));
  EXPECT_EQ(b.data(), p);
  EXPECT_EQ(b[3'999'999], static_cast<std::int16_t>(3'999'999));
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), p);
  EXPECT_GE(b.capacity(), 4'000'000u);
}

TEST(SampleBuffer, GrowthKeepsContentAcrossHeapAndMappedStorage) {
  SampleBuffer b;
  for (int i = 0; i < 2'000'000; ++i) b.push_back(static_cast<std::int16_t>(i * 7));
  for (int i = 0; i < 2'000'000; i += 99991) ASSERT_EQ(b[static_cast<std::size_t>(i)], static_cast<std::int16_t>(i * 7));
  const std::int16_t src[3] = {5, -7, 32767};
  b.Assign(src, 3);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[2], 32767);
}

TEST(SampleBuffer, LargeStorageStartsOnAPageBoundary) {
  // Large storage is whole pages, whichever way it came: new, grown from
  // heap storage, or moved by growth (the loader asks for its pages ahead
  // of the read, which takes a page-aligned start).
  const auto aligned = [](const SampleBuffer& b) {
    return reinterpret_cast<std::uintptr_t>(b.begin()) % static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) == 0;
  };
  SampleBuffer fresh;
  fresh.resize(3'000'000);
  EXPECT_TRUE(aligned(fresh));
  SampleBuffer grown;
  for (int i = 0; i < 1'000'000; ++i) grown.push_back(static_cast<std::int16_t>(i));
  EXPECT_TRUE(aligned(grown));
  std::int16_t* p = fresh.RawStorage();
  p[2'999'999] = 11;
  fresh.NoteWritten(3'000'000);
  fresh.resize(40'000'000);
  EXPECT_TRUE(aligned(fresh));
  EXPECT_EQ(static_cast<const SampleBuffer&>(fresh)[2'999'999], 11);
}

TEST(SampleBuffer, FitGivesBackStorageFarLargerThanNeeded) {
  SampleBuffer b;
  b.resize(100'000'000);  // 200 MB
  b[1] = 7;
  b.Fit(60'000'000);  // more than a quarter: kept
  EXPECT_GE(b.capacity(), 100'000'000u);
  b.Fit(1000);
  EXPECT_LT(b.capacity(), 2'000'000u);
  ASSERT_EQ(b.size(), 1000u);
  EXPECT_EQ(b[1], 7);
  b.resize(3'000'000);  // grows again with zeros
  EXPECT_TRUE(AllZero(b, 1000, 3'000'000));
  b.Fit(10);  // small storage is always kept
  EXPECT_GE(b.capacity(), 3'000'000u);
}

TEST(SampleBuffer, FitKeepsTheLargeStorageWhenNoSmallerCanBeHad) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than a memory limit allows";
#else
  const pid_t pid = ::fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    SampleBuffer b;
    b.resize(200'000'000);  // 400 MB
    b[4'999'999] = 3;
    // No room for one more mapping of 10 MB.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{now + (rlim_t{1} << 20), now + (rlim_t{1} << 20)};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    try {
      b.Fit(5'000'000);
      b.resize(5'000'000);
    } catch (const std::bad_alloc&) {
      ::_exit(3);
    }
    ::_exit(b.capacity() >= 200'000'000u && b.size() == 5'000'000u && b[4'999'999] == 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: storage or samples changed; 2: no limit set; 3: bad_alloc escaped";
#endif
}

TEST(SampleBuffer, ImpossibleSizeThrowsAndLeavesTheBufferAlone) {
  SampleBuffer b;
  b.resize(5);
  b[4] = 42;
  EXPECT_THROW(b.resize(static_cast<std::size_t>(PTRDIFF_MAX)), std::bad_alloc);
  EXPECT_EQ(b.size(), 5u);
  EXPECT_EQ(b[4], 42);
}

}  // namespace
