// SampleBuffer storage that maps a file: what it reads, what writes do to
// it (never to the file), and a file cut while it is mapped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/sample_buffer.h"

namespace {

// A temporary file of `lead` bytes of 0x5A, then the samples, open for
// reading; removed at the end.
class SampleFile {
 public:
  SampleFile(std::size_t lead, const std::vector<std::int16_t>& samples) {
    char name[] = "/tmp/tessival-map-XXXXXX";
    const int w = ::mkstemp(name);
    if (w < 0) std::abort();
    m_path = name;
    m_bytes.assign(lead, '\x5A');
    m_bytes.resize(lead + samples.size() * 2);
    if (!samples.empty()) std::memcpy(m_bytes.data() + lead, samples.data(), samples.size() * 2);
    if (::write(w, m_bytes.data(), m_bytes.size()) != static_cast<ssize_t>(m_bytes.size())) std::abort();
    ::close(w);
    m_fd = ::open(name, O_RDONLY | O_CLOEXEC);
  }
  ~SampleFile() {
    ::close(m_fd);
    ::unlink(m_path.c_str());
  }
  int fd() const { return m_fd; }
  const std::string& path() const { return m_path; }
  const std::vector<char>& written() const { return m_bytes; }
  // The file's bytes as they are now.
  std::vector<char> OnDisk() const {
    std::vector<char> now(m_bytes.size() + 16);
    const ssize_t n = ::pread(m_fd, now.data(), now.size(), 0);
    now.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return now;
  }

 private:
  std::string m_path;
  std::vector<char> m_bytes;
  int m_fd = -1;
};

std::vector<std::int16_t> Ramp(std::size_t n) {
  std::vector<std::int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(i * 7919 + 3);
  return s;
}

std::vector<std::int16_t> Vec(const SampleBuffer& b) { return {b.begin(), b.end()}; }

TEST(FileMapping, ReadsTheFilesSamplesThenZeros) {
  // Data at the start of a page, inside one (the canonical 44), past the
  // first page; a file that holds all it claims, or less (the rest zero,
  // an odd byte count leaving the last sample its low byte), or nothing.
  const std::vector<std::int16_t> samples = Ramp(50'001);
  struct Row {
    std::size_t lead;
    std::size_t claimed;  // samples
    std::size_t present;  // bytes of samples the file holds
  };
  const Row rows[] = {{0, 50'001, 100'002}, {44, 50'001, 100'002}, {44, 50'000, 100'002}, {5000, 40'000, 100'002},
                      {44, 50'001, 4052},   {44, 50'001, 4053},    {44, 50'001, 1},       {44, 60'000, 100'002},
                      {44, 50'001, 0}};
  for (const Row& r : rows) {
    const std::string where = std::to_string(r.lead) + "+" + std::to_string(r.present) + ", " + std::to_string(r.claimed);
    const char* first = reinterpret_cast<const char*>(samples.data());
    const std::vector<char> bytes(first, first + r.present);
    // Whole samples on disk; a cut row then ends the file at its odd byte.
    const std::vector<std::int16_t> fileSamples(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>((r.present + 1) / 2));
    SampleFile file(r.lead, fileSamples);
    if (r.present % 2) {
      const int w = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_EQ(::ftruncate(w, static_cast<off_t>(r.lead + r.present)), 0);
      ::close(w);
    }

    SampleBuffer b;
    ASSERT_TRUE(b.AdoptFileMapping(file.fd(), r.lead, r.claimed, r.present)) << where;
    EXPECT_EQ(b.MapsFile(), r.present > 0) << where;
    std::vector<std::int16_t> expected(r.claimed, 0);
    if (!bytes.empty()) std::memcpy(expected.data(), bytes.data(), std::min(bytes.size(), r.claimed * 2));
    ASSERT_EQ(b.size(), r.claimed) << where;
    EXPECT_EQ(Vec(b), expected) << where;
    const std::size_t zerosFrom = std::min(r.claimed, (r.present + 1) / 2);
    EXPECT_EQ(b.ZeroTailStart(), zerosFrom) << where;
    // Growing within the capacity appends zeros, never the bytes that
    // follow the samples in the file's last page.
    b.resize(std::min(b.capacity(), r.claimed + 3000));
    expected.resize(b.size(), 0);
    EXPECT_EQ(Vec(b), expected) << where;
  }
}

TEST(FileMapping, OddOffsetOrNothingToMapIsRefused) {
  SampleFile file(45, Ramp(10));
  SampleBuffer b;
  b.Assign(std::vector<std::int16_t>{4, 5}.data(), 2);
  EXPECT_FALSE(b.AdoptFileMapping(file.fd(), 45, 10, 20));
  EXPECT_FALSE(b.AdoptFileMapping(file.fd(), 44, 0, 20));
  EXPECT_FALSE(b.AdoptFileMapping(-1, 44, 10, 20));
  EXPECT_EQ(Vec(b), (std::vector<std::int16_t>{4, 5}));
  EXPECT_FALSE(b.MapsFile());
}

TEST(FileMapping, WritesChangeTheStoreAndNeverTheFile) {
  const std::vector<std::int16_t> samples = Ramp(30'000);
  SampleFile file(44, samples);
  // Each way of writing, on its own mapped store; those that grow past the
  // capacity move the samples to storage of their own.
  const std::vector<std::function<void(SampleBuffer&, std::vector<std::int16_t>&)>> writes = {
      [](SampleBuffer& b, std::vector<std::int16_t>& e) { b[7] = 1, e[7] = 1; },
      [](SampleBuffer& b, std::vector<std::int16_t>& e) { b.data()[29'999] = -2, e[29'999] = -2; },
      [](SampleBuffer& b, std::vector<std::int16_t>& e) {
        const std::size_t grown = b.capacity() + 5;
        b.resize(grown), e.resize(grown, 0);
        b[grown - 1] = 3, e[grown - 1] = 3;
      },
      [](SampleBuffer& b, std::vector<std::int16_t>& e) {
        for (std::size_t n = b.capacity() - b.size() + 1; n; --n) b.push_back(4), e.push_back(4);
      },
      [](SampleBuffer& b, std::vector<std::int16_t>& e) {
        e.assign(100, 9);
        b.Assign(e.data(), e.size());
      },
      [](SampleBuffer& b, std::vector<std::int16_t>& e) {
        b.clear(), e.clear();
        b.resize(20'000), e.resize(20'000, 0);
      },
  };
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SampleBuffer b;
    ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 44, samples.size(), samples.size() * 2));
    std::vector<std::int16_t> expected = samples;
    writes[i](b, expected);
    EXPECT_EQ(Vec(b), expected) << "write " << i;
    EXPECT_EQ(file.OnDisk(), file.written()) << "write " << i;
  }
}

// A file that grows (a recording being written): the store maps the new
// samples after the old ones, whose pages stay as they were (a page the
// store wrote keeps its write: nothing is mapped or read again), and a cut
// of the grown file still reads zeros, not a fault.
TEST(FileMapping, AGrownFileIsMappedOnFromWhereTheStoreEnded) {
  const std::vector<std::int16_t> samples = Ramp(90'000);
  struct Row {
    const char* name;
    std::size_t claimed, present;  // samples, at adoption and after growing
    std::size_t grownClaimed, grownPresent;
  };
  const Row rows[] = {
      {"within the last page", 10'000, 10'000, 10'100, 10'100},
      {"past the reservation", 10'000, 10'000, 90'000, 90'000},
      {"into its own zero tail", 40'000, 10'000, 40'000, 25'000},
      {"longer than the file is yet", 10'000, 10'000, 60'000, 30'001},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SampleFile file(44, std::vector<std::int16_t>(samples.begin(), samples.begin() + r.present));
    SampleBuffer b;
    ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 44, r.claimed, r.present * 2));
    b[7] = -1;
    const int w = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(w, 0);
    const std::size_t more = (r.grownPresent - r.present) * 2;
    ASSERT_EQ(::pwrite(w, samples.data() + r.present, more, static_cast<off_t>(44 + r.present * 2)),
              static_cast<ssize_t>(more));
    ASSERT_TRUE(b.ExtendFileMapping(file.fd(), 44, r.grownClaimed, r.grownPresent * 2));
    std::vector<std::int16_t> expected(r.grownClaimed, 0);
    std::copy(samples.begin(), samples.begin() + r.grownPresent, expected.begin());
    expected[7] = -1;
    EXPECT_EQ(Vec(b), expected);
    EXPECT_EQ(b.ZeroTailStart(), std::min(r.grownClaimed, r.grownPresent));
    ASSERT_EQ(::ftruncate(w, static_cast<off_t>(44 + r.present * 2)), 0);
    ::close(w);
    std::fill(expected.begin() + r.present, expected.end(), 0);
    EXPECT_EQ(Vec(b), expected);
  }
  // Refused, with nothing changed: shorter, another offset, a store that
  // maps no file.
  SampleFile file(44, samples);
  SampleBuffer b;
  ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 44, 50'000, 100'000));
  EXPECT_FALSE(b.ExtendFileMapping(file.fd(), 44, 49'999, 180'000));
  EXPECT_FALSE(b.ExtendFileMapping(file.fd(), 46, 90'000, 180'000));
  EXPECT_EQ(Vec(b), std::vector<std::int16_t>(samples.begin(), samples.begin() + 50'000));
  SampleBuffer own;
  own.resize(10);
  EXPECT_FALSE(own.ExtendFileMapping(file.fd(), 44, 20, 40));
  EXPECT_EQ(own.size(), 10u);
}

TEST(FileMapping, AFileCutWhileMappedReadsZerosPastTheCut) {
  // Several pages of samples; the file is cut inside a page, at an odd
  // byte, after the store has read all of it once.
  const std::vector<std::int16_t> samples = Ramp(40'000);
  SampleFile file(44, samples);
  SampleBuffer b;
  ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 44, samples.size(), samples.size() * 2));
  ASSERT_EQ(Vec(b), samples);
  const std::size_t keptBytes = 10'001;
  const int w = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  ASSERT_EQ(::ftruncate(w, static_cast<off_t>(44 + keptBytes)), 0);
  ::close(w);
  std::vector<std::int16_t> expected(samples.size(), 0);
  std::memcpy(expected.data(), samples.data(), keptBytes);
  EXPECT_EQ(Vec(b), expected);
  // Moved and released as any storage.
  SampleBuffer moved(std::move(b));
  EXPECT_EQ(Vec(moved), expected);
  moved.Release();
  EXPECT_EQ(moved.size(), 0u);
}

TEST(FileMapping, ABusErrorElsewhereStillEndsTheProgram) {
  // The handler answers for stores only: another mapping of a cut file
  // faults as it would without it (under AddressSanitizer, whose handler
  // was there before ours, that is its report of the fault).
#if defined(__SANITIZE_ADDRESS__)
  const auto diedOfTheFault = [](int status) {
    return !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3);
  };
  const char* const kReport = "BUS";
#else
  const ::testing::KilledBySignal diedOfTheFault(SIGBUS);
  const char* const kReport = "";
#endif
  SampleFile file(0, Ramp(4096));
  SampleBuffer b;
  ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 0, 4096, 8192));
  EXPECT_EXIT(
      {
        void* other = ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, file.fd(), 0);
        const int w = ::open(file.path().c_str(), O_WRONLY);
        if (other == MAP_FAILED || w < 0 || ::ftruncate(w, 0) != 0) std::_Exit(3);
        std::_Exit(static_cast<const volatile char*>(other)[100]);
      },
      diedOfTheFault, kReport);
}

// What SIGBUS did before the guard was installed.
enum class Earlier { kDefault, kIgnored, kHandler, kInfoHandler };

volatile sig_atomic_t g_earlierCalls = 0;
void CountCall(int) { g_earlierCalls = g_earlierCalls + 1; }
void CountInfoCall(int, siginfo_t*, void*) { g_earlierCalls = g_earlierCalls + 1; }

// In a process started afresh: sets the earlier disposition, installs the
// guard with a mapped store, receives a SIGBUS sent with kill, then cuts
// the store's file and reads it. Reports on standard error and exits 0;
// exits 4 where the default disposition let the program live on.
[[noreturn]] void SendThenCut(Earlier earlier) {
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction before {};
  ::sigemptyset(&before.sa_mask);
  switch (earlier) {
    case Earlier::kDefault: before.sa_handler = SIG_DFL; break;
    case Earlier::kIgnored: before.sa_handler = SIG_IGN; break;
    case Earlier::kHandler: before.sa_handler = CountCall; break;
    case Earlier::kInfoHandler:
      before.sa_sigaction = CountInfoCall;
      before.sa_flags = SA_SIGINFO;
      break;
  }
  if (::sigaction(SIGBUS, &before, nullptr) != 0) std::_Exit(3);
  const std::vector<std::int16_t> samples = Ramp(8192);
  SampleFile file(0, samples);
  const int w = ::open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
  ::unlink(file.path().c_str());
  SampleBuffer b;
  if (w < 0 || !b.AdoptFileMapping(file.fd(), 0, samples.size(), samples.size() * 2)) std::_Exit(3);
  ::kill(::getpid(), SIGBUS);
  if (earlier == Earlier::kDefault) std::_Exit(4);
  const std::size_t keptBytes = 5000;
  if (::ftruncate(w, static_cast<off_t>(keptBytes)) != 0) std::_Exit(3);
  std::vector<std::int16_t> expected(samples.size(), 0);
  std::memcpy(expected.data(), samples.data(), keptBytes);
  const bool zeros = Vec(b) == expected;
  std::fprintf(stderr, "earlier handler called %d times, the cut reads zeros: %s\n", static_cast<int>(g_earlierCalls),
               zeros ? "yes" : "no");
  std::_Exit(0);
}

TEST(FileMapping, ABusSignalSentByAProgramGoesWhereItWentBefore) {
  // kill -BUS names no address: it is never a store's fault. Where SIGBUS
  // had its default action the program ends as SIGBUS ends it; an ignored
  // one stays ignored; an earlier handler gets it. The guard stays for the
  // cut that follows. Each case in a fresh process (this binary run again),
  // whose guard is installed over the disposition the case sets.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SendThenCut(Earlier::kDefault), ::testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(SendThenCut(Earlier::kIgnored), ::testing::ExitedWithCode(0),
              "earlier handler called 0 times, the cut reads zeros: yes");
  EXPECT_EXIT(SendThenCut(Earlier::kHandler), ::testing::ExitedWithCode(0),
              "earlier handler called 1 times, the cut reads zeros: yes");
  EXPECT_EXIT(SendThenCut(Earlier::kInfoHandler), ::testing::ExitedWithCode(0),
              "earlier handler called 1 times, the cut reads zeros: yes");
}

}  // namespace

namespace {

TEST(FileMapping, CutFileAtMakesTheRestZero) {
  // Where a load finds the file ended early: inside a page, on a page
  // boundary, at an odd byte, at the start.
  const std::vector<std::int16_t> samples = Ramp(20'000);
  SampleFile file(44, samples);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{4052}, std::size_t{8192 - 44}, std::size_t{10'001}}) {
    SampleBuffer b;
    ASSERT_TRUE(b.AdoptFileMapping(file.fd(), 44, samples.size(), samples.size() * 2));
    b.CutFileAt(cut);
    std::vector<std::int16_t> expected(samples.size(), 0);
    if (cut) std::memcpy(expected.data(), samples.data(), cut);
    EXPECT_EQ(Vec(b), expected) << cut;
    EXPECT_EQ(b.ZeroTailStart(), (cut + 1) / 2) << cut;
  }
  EXPECT_EQ(file.OnDisk(), file.written());
}

}  // namespace
