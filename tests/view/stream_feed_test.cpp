// The traces fed by a stream of the file's samples (as the render tool
// draws them) against the viewer's store: the whole view painted, every
// pixel compared with the per-sample walk of the loaded file, over a table
// of files and viewports. The stream reads the file itself, from a path or
// through a pipe on standard input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/view/paint_picture.h"
#include "view/geometry.h"
#include "view/trace_stream.h"
#include "view/wav_stream.h"

using picture::Paint;
using picture::Picture;
using picture::SamePicture;
using TracePath = CTessivalView::TracePath;

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();

double ZoomSteps(int steps) {
  double z = 1.0;
  for (int i = 0; i < steps; ++i) z *= 1.5;
  return z;
}

// Samples with runs, full-scale spikes and noise, so that columns span many
// rows, sit on one row, and end on runs of equal rows.
std::vector<std::int16_t> Signal(std::size_t n, std::uint32_t seed) {
  std::vector<std::int16_t> s = fixture::Noise(n, seed);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t block = (i / 997) % 4;
    if (block == 1) s[i] = static_cast<std::int16_t>(s[i] / 256);          // near the centre row
    if (block == 2) s[i] = static_cast<std::int16_t>((i / 3001) % 2 ? 9000 : -20000);  // long runs
  }
  if (n > 10) s[n / 3] = 32767, s[n / 2] = -32768;
  return s;
}

struct FileCase {
  const char* name;
  std::uint16_t channels;
  std::size_t samples;   // in the file
  std::uint32_t dataSize;  // as the header says; 0: the samples' bytes
  bool oddByte;           // the file ends one byte into a further sample
  bool dataFirst;         // the data chunk before the format chunk
};

std::vector<char> MakeFile(const FileCase& f) {
  const std::vector<std::int16_t> samples = Signal(f.samples, static_cast<std::uint32_t>(f.samples * 31 + f.channels));
  std::vector<char> bytes;
  if (f.dataFirst) {
    bytes = fixture::MakeRiff({fixture::DataChunk(samples), fixture::FmtChunk(1, f.channels, 8000, 16)});
  } else {
    fixture::WavSpec spec;
    spec.numChannels = f.channels;
    spec.sampleRate = 8000;
    spec.explicitDataSize = f.dataSize != 0;
    spec.dataSize = f.dataSize;
    bytes = fixture::MakeWav(spec, samples);
  }
  if (f.oddByte) bytes.push_back(static_cast<char>(0xB7));
  return bytes;
}

struct View {
  int W, H;
  double zoom;
  int offsetX;
};

// Viewports for a view W wide: zoom 0.1 up to deep, the file's start and
// end either side of the view, the middle of a zoom, offsets at the 32-bit
// ends.
std::vector<View> Viewports(int W, int H) {
  std::vector<View> v;
  for (double z : {0.1, 0.4444444444444444, 1.0, 1.5, ZoomSteps(5), ZoomSteps(12), ZoomSteps(25), ZoomSteps(45)}) {
    const int centred = geometry::ToInt32(W / 2.0 - W / 2.0 * z);
    for (int off : {0, W / 3, -W / 3, centred, geometry::ToInt32(W - W * z), geometry::ToInt32(-W * z + 2)})
      v.push_back({W, H, z, off});
  }
  for (int off : {geometry::kIntMin, kIntMax, -2000000000, W, W + 1, -1}) v.push_back({W, H, 1.0, off});
  return v;
}

void Configure(CTessivalView& view, TracePath path, const View& v) {
  view.m_tracePath = path;
  view.m_zoomFactor = v.zoom;
  view.m_offsetX = v.offsetX;
}

// Standard input reading the given bytes from a pipe, written by a thread,
// for as long as the object lives.
class PipedStdin {
 public:
  explicit PipedStdin(const std::vector<char>& bytes) {
    std::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the end
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    m_saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    m_writer = std::thread([fd = fds[1], &bytes] {
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ~PipedStdin() {
    // Closing the read end ends a writer that is still blocked.
    ::dup2(m_saved, STDIN_FILENO);
    ::close(m_saved);
    m_writer.join();
  }

 private:
  int m_saved;
  std::thread m_writer;
};

// The view painted from a stream of `path` ("-": standard input).
Picture PaintStreamed(const std::string& path, TracePath way, const View& v, bool* spooled = nullptr) {
  CDocument document;
  CTessivalView view;
  document.AddView(&view);
  WavStream::Opened opened = WavStream::Open(path);
  EXPECT_TRUE(opened.stream) << path;
  if (!opened.stream) return {};
  StreamFeed feed(*opened.stream, opened.stream->samples(), opened.stream->header().numChannels);
  view.m_wavHeader = opened.stream->header();
  view.m_traceFeed = &feed;
  Configure(view, way, v);
  Picture p = Paint(view, v.W, v.H);
  if (spooled) *spooled = opened.stream->spooled();
  document.RemoveView(&view);
  return p;
}

TEST(StreamFeed, SamePixelsAsTheStoreAndTheWalk) {
  const FileCase files[] = {
      {"mono, odd length", 1, 70001, 0, false, false},
      {"stereo, odd length", 2, 70001, 0, false, false},
      {"stereo, long runs", 2, 400000, 0, false, false},
      {"stereo, one sample", 2, 1, 0, false, false},
      {"stereo, three samples", 2, 3, 0, false, false},
      {"mono, no samples", 1, 0, 0, false, false},
      {"mono, cut short", 1, 5000, 200000, false, false},
      {"stereo, cut short inside a sample", 2, 30001, 300000, true, false},
      {"stereo, placeholder size", 2, 30000, 0xFFFFFFFFu, false, false},
      {"mono, placeholder size", 1, 20001, 0x7FFF0000u, true, false},
      {"stereo, data before format", 2, 9001, 0, false, true},
  };
  // Tall enough for a sample of one byte (the low byte of a sample cut in
  // half) to leave the centre row.
  const int sizes[][2] = {{200, 120}, {37, 61}, {1, 1}, {5, 40}, {60, 1500}};
  fixture::TempDir dir;
  for (const FileCase& f : files) {
    SCOPED_TRACE(f.name);
    const std::vector<char> bytes = MakeFile(f);
    const auto path = dir.Write("case.wav", bytes);

    CDocument document;
    CTessivalView store;
    document.AddView(&store);
    {
      ScopedScriptedSeam scripted;
      ASSERT_TRUE(store.LoadWavFile(fixture::Wide(path)));
    }
    for (const auto& wh : sizes) {
      for (const View& v : Viewports(wh[0], wh[1])) {
        SCOPED_TRACE(std::to_string(v.W) + "x" + std::to_string(v.H) + ", zoom " + std::to_string(v.zoom) + ", offset " +
                     std::to_string(v.offsetX));
        // The walk of a header's 2^31 placeholder samples would take
        // minutes: there the store's columns, which the fast-paint test
        // holds to the walk, are the reference.
        Configure(store, TracePath::Auto, v);
        int first = 0;
        int end = 0;
        store.SetHeadlessClientSize(v.W, v.H);
        store.viewport().VisibleRange(first, end);
        const bool walkable = end - first < 4000000;
        const Picture columns = Paint(store, v.W, v.H);
        Configure(store, TracePath::Walk, v);
        const Picture walk = walkable ? Paint(store, v.W, v.H) : columns;
        EXPECT_TRUE(SamePicture(columns, walk)) << "store";
        EXPECT_TRUE(SamePicture(PaintStreamed(path.string(), TracePath::Auto, v), walk)) << "stream";
        EXPECT_TRUE(SamePicture(PaintStreamed(path.string(), TracePath::Peaks, v), walk)) << "stream, columns";
        if (walkable) {
          EXPECT_TRUE(SamePicture(PaintStreamed(path.string(), TracePath::Walk, v), walk)) << "stream, walked";
        }
        if (HasFailure()) return;  // one viewport named in full is enough
      }
    }
    // Through a pipe: the header read forward, the data as it comes, or
    // kept in a temporary file where the length is left to the end.
    for (const View& v : {View{200, 120, 1.0, 0}, View{200, 120, ZoomSteps(5), -700}, View{37, 61, 0.1, 20}}) {
      SCOPED_TRACE("piped, zoom " + std::to_string(v.zoom));
      Configure(store, TracePath::Auto, v);
      const Picture walk = Paint(store, v.W, v.H);
      bool spooled = false;
      Picture piped;
      {
        PipedStdin input(bytes);
        piped = PaintStreamed("-", TracePath::Auto, v, &spooled);
      }
      EXPECT_TRUE(SamePicture(piped, walk));
      EXPECT_EQ(spooled, f.dataSize >= 0x7FFF0000u);
      if (HasFailure()) return;
    }
    document.RemoveView(&store);
  }
}

// The last column ends on a run of samples that share the last sample's
// row and hold that row's lowest or highest value, the rest of the column
// on another row: the walk draws down to that row and leaves it out, and so
// must the column records, from the stream as from the store.
TEST(StreamFeed, TheLastColumnsTrailingRunHoldsItsRowsLowestOrHighestValue) {
  const int W = 50;
  const int H = 200;
  const std::size_t frames = 10000;  // 200 a column; the last 1000 on one level
  struct Case {
    const char* name;
    std::uint16_t channels;
    bool lowest;       // the run holds its row's lowest value, the column above it; else the highest, below
    bool extremeLast;  // the extreme is the last sample; else the one before it
  };
  const Case cases[] = {
      {"mono, lowest inside the run", 1, true, false},  {"mono, lowest last", 1, true, true},
      {"mono, highest inside the run", 1, false, false}, {"mono, highest last", 1, false, true},
      {"stereo, lowest inside the run", 2, true, false}, {"stereo, lowest last", 2, true, true},
      {"stereo, highest inside the run", 2, false, false}, {"stereo, highest last", 2, false, true},
  };
  fixture::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceRows rows{paint::MakeLayout(RECT{0, 0, W, H}, 0), c.channels == 1 ? TraceRows::Kind::Mono : TraceRows::Kind::Upper};
    // The values on the row of 7000, found by trying every value.
    const int row = rows(7000);
    int lo = 7000;
    int hi = 7000;
    for (int s = INT16_MIN; s <= INT16_MAX; ++s) {
      if (rows(s) != row) continue;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    ASSERT_LT(lo, 7000);
    ASSERT_GT(hi, 7000);
    const std::int16_t body = c.lowest ? 20000 : -20000;
    ASSERT_NE(rows(body), row);
    std::vector<std::int16_t> left = fixture::Noise(frames);
    std::fill(left.end() - 1000, left.end(), body);
    const auto extreme = static_cast<std::int16_t>(c.lowest ? lo : hi);
    left.end()[-3] = 7000;
    left.end()[-2] = c.extremeLast ? std::int16_t{7000} : extreme;
    left.end()[-1] = c.extremeLast ? extreme : std::int16_t{7000};
    std::vector<std::int16_t> samples;
    if (c.channels == 1) {
      samples = left;
    } else {
      const std::vector<std::int16_t> right = fixture::Noise(frames, 3);
      for (std::size_t i = 0; i < frames; ++i) samples.insert(samples.end(), {left[i], right[i]});
    }
    const auto path = dir.Write("run.wav", fixture::MakeWav(c.channels, 8000, samples));

    CDocument document;
    CTessivalView store;
    document.AddView(&store);
    {
      ScopedScriptedSeam scripted;
      ASSERT_TRUE(store.LoadWavFile(fixture::Wide(path)));
    }
    const View v{W, H, 1.0, 0};
    Configure(store, TracePath::Walk, v);
    const Picture walk = Paint(store, W, H);
    Configure(store, TracePath::Peaks, v);
    EXPECT_TRUE(SamePicture(Paint(store, W, H), walk)) << "store, columns";
    EXPECT_TRUE(SamePicture(PaintStreamed(path.string(), TracePath::Peaks, v), walk)) << "stream, columns";
    EXPECT_TRUE(SamePicture(PaintStreamed(path.string(), TracePath::Auto, v), walk)) << "stream";
    document.RemoveView(&store);
  }
}

// A source that counts what it is asked for.
class CountingSource final : public SampleSource {
 public:
  explicit CountingSource(std::vector<std::int16_t> s) : m_s(std::move(s)) {}
  std::size_t Read(std::int16_t* dst, std::uint64_t from, std::size_t count) override {
    EXPECT_GE(from, m_next) << "the stream goes forward only";
    m_next = from + count;
    if (from >= m_s.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, m_s.size() - from);
    std::memcpy(dst, m_s.data() + from, n * sizeof(std::int16_t));
    m_read += n;
    return n;
  }
  std::uint64_t read() const { return m_read; }

 private:
  std::vector<std::int16_t> m_s;
  std::uint64_t m_next = 0;
  std::uint64_t m_read = 0;
};

// Only the visible range is read: a zoomed view of a long file reads its
// part of it and no more (up to a column either side).
TEST(StreamFeed, ReadsOnlyTheVisibleRange) {
  struct Row {
    std::uint16_t channels;
    double zoom;
    int offsetX;
    double readAtMost;  // of the file
  };
  const int W = 400;
  const Row rows[] = {
      {2, ZoomSteps(10), geometry::ToInt32(W / 2.0 - W / 2.0 * ZoomSteps(10)), 1.0 / ZoomSteps(10) + 0.001},
      {1, 8.0, -W * 7, 1.0 / 8 + 0.001},  // the last eighth
      {1, 4.0, -W, 1.0 / 4 + 0.001},      // the second quarter
      {2, 1.0, W, 0.0},                   // all of it right of the view
  };
  const std::size_t samples = 4000000;
  for (const Row& r : rows) {
    SCOPED_TRACE("zoom " + std::to_string(r.zoom) + ", offset " + std::to_string(r.offsetX));
    CountingSource source(fixture::Noise(samples));
    StreamFeed feed(source, samples, r.channels);
    CDocument document;
    CTessivalView view;
    document.AddView(&view);
    view.m_wavHeader.numChannels = r.channels;
    view.m_wavHeader.sampleRate = 44100;
    view.m_traceFeed = &feed;
    view.m_zoomFactor = r.zoom;
    view.m_offsetX = r.offsetX;
    Paint(view, W, 300);
    EXPECT_LE(static_cast<double>(source.read()), r.readAtMost * samples);
    EXPECT_EQ(feed.SamplesAsked(), source.read());
    document.RemoveView(&view);
  }
}

// Standard input redirected from a regular file that a script has already
// read into (its own header, say) is read from where it stands, not from
// the file's first byte.
TEST(StreamFeed, StandardInputIsReadFromWhereItStands) {
  fixture::TempDir dir;
  const std::vector<std::int16_t> samples = {100, -200, 300, -400, 500};
  std::vector<char> bytes(37, 'x');
  const std::vector<char> wav = fixture::MakeWav(1, 8000, samples);
  bytes.insert(bytes.end(), wav.begin(), wav.end());
  const int fd = ::open(dir.Write("prefixed.wav", bytes).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 37, SEEK_SET), 37);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  {
    WavStream::Opened opened = WavStream::Open("-");
    EXPECT_TRUE(opened.stream) << (opened.refusal ? CString(opened.refusal).ToUtf8() : opened.failure);
    if (opened.stream) {
      std::vector<std::int16_t> read(samples.size());
      EXPECT_EQ(opened.stream->samples(), samples.size());
      EXPECT_EQ(opened.stream->Read(read.data(), 0, read.size()), samples.size());
      EXPECT_EQ(read, samples);
    }
  }
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// A data chunk that ends one byte into a sample (the header claims more):
// that sample is read with its low byte, as the viewer's store holds it,
// from wherever the read starts.
TEST(StreamFeed, AHalfSampleAtTheEndKeepsItsLowByte) {
  fixture::TempDir dir;
  fixture::WavSpec spec;
  spec.explicitDataSize = true;
  spec.dataSize = 12;  // six samples claimed, two and a half present
  std::vector<char> bytes = fixture::MakeWav(spec, {1000, -1000});
  bytes.push_back(static_cast<char>(0xB7));
  WavStream::Opened opened = WavStream::Open(dir.Write("half.wav", bytes).string());
  ASSERT_TRUE(opened.stream);
  ASSERT_EQ(opened.stream->samples(), 6u);
  struct Row {
    std::uint64_t from;
    std::vector<std::int16_t> read;
  };
  const Row rows[] = {{0, {1000, -1000, 0xB7}}, {1, {-1000, 0xB7}}, {2, {0xB7}}, {3, {}}};
  for (const Row& r : rows) {
    std::vector<std::int16_t> read(6, 0x5555);
    read.resize(opened.stream->Read(read.data(), r.from, 6 - r.from));
    EXPECT_EQ(read, r.read) << "from " << r.from;
  }
}

// Standard input behind a placeholder size is kept only up to what the
// header's size can reach (4 GiB of data; a lowered limit stands for it
// here): no byte past it is read, and the samples are read back from what
// was kept, in memory or, beyond 1 MiB, in a temporary file.
TEST(StreamFeed, APlaceholderStreamIsKeptNoFurtherThanItsSizeReaches) {
  struct Row {
    const char* name;
    std::size_t samples;      // in the stream
    std::uint64_t keepAtMost;  // bytes of data
  };
  const Row rows[] = {
      {"kept in memory", 100000, 3000},
      {"kept in a file", std::size_t{1} << 20, (std::uint64_t{3} << 19) + 1},  // 1.5 MiB and half a sample
      {"the stream ends first", 1000, 3000},
  };
  fixture::TempDir tmp;
  const char* const savedTmp = std::getenv("TMPDIR");
  const std::string kept = savedTmp ? savedTmp : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fixture::WavSpec spec;
    spec.explicitDataSize = true;
    spec.dataSize = 0xFFFFFFFFu;
    const std::vector<std::int16_t> samples = Signal(r.samples, 5);
    const std::vector<char> bytes = fixture::MakeWav(spec, samples);
    const std::size_t expected = std::min<std::size_t>(r.samples, r.keepAtMost / 2);
    PipedStdin input(bytes);
    WavStream::Opened opened = WavStream::Open("-", r.keepAtMost);
    ASSERT_TRUE(opened.stream) << opened.failure;
    EXPECT_TRUE(opened.stream->spooled());
    EXPECT_EQ(opened.stream->samples(), expected);
    std::vector<std::int16_t> read(expected + 1);
    read.resize(opened.stream->Read(read.data(), 0, read.size()));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), samples.begin(), samples.begin() + expected) &&
                read.size() == expected);
    // What is left in the pipe was never read.
    std::uint64_t left = 0;
    char block[1 << 16];
    for (ssize_t n; (n = ::read(STDIN_FILENO, block, sizeof block)) > 0;) left += static_cast<std::uint64_t>(n);
    EXPECT_EQ(left, bytes.size() - 44 - std::min<std::uint64_t>(bytes.size() - 44, r.keepAtMost));
  }
  if (savedTmp) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
