// A file system that honours O_NONBLOCK on regular files (network and FUSE
// file systems may) answers a read that would wait with EAGAIN. This binary
// stands in for one: its pread fails once with EAGAIN on every descriptor
// in non-blocking mode. The loader must read regular files blocking, so
// such a file system cannot cut a load short.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "platform/core/seam.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

namespace {
int g_wouldBlock = 0;
}

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
    ++g_wouldBlock;
    errno = EAGAIN;
    return -1;
  }
  return ::syscall(SYS_pread64, fd, buf, count, offset);
}

namespace {

TEST(NonBlockingFileSystem, ALoadReadsTheWholeFile) {
  ScopedScriptedSeam scripted;
  fixture::TempDir dir;
  std::vector<std::int16_t> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i + 1);
  const auto path = dir.Write("slow.wav", fixture::MakeWav(2, 44100, samples));

  CDocument document;
  CTessivalView view;
  document.AddView(&view);
  ASSERT_TRUE(view.LoadWavFile(fixture::Wide(path)));
  document.RemoveView(&view);
  EXPECT_EQ(g_wouldBlock, 0) << "read in non-blocking mode";
  ASSERT_EQ(view.m_audioData.size(), samples.size());
  EXPECT_EQ(std::vector<std::int16_t>(view.m_audioData.begin(), view.m_audioData.end()), samples);
}

}  // namespace
