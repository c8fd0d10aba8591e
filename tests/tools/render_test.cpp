// tessival-render end to end: the picture it writes is the paint pass's,
// its exit codes and messages.

#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/page_cache.h"
#include "tests/support/unprivileged.h"
#include "tests/view/paint_picture.h"

#ifndef TESSIVAL_RENDER
#error "TESSIVAL_RENDER must name the tool's path"
#endif

using fixture::MakeWav;
using fixture::TempDir;

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::filesystem::path& p) {
  std::string s;
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The tool's cache of font answers for this test binary's runs, instead of
// the home of whoever runs the tests; shared by the runs, as a user's is.
const std::filesystem::path& CacheHome() {
  static const TempDir home;
  return home.path();
}

// Runs the tool (or the executable at program) with args; its standard
// output and error go through files. inChild runs in the child just before
// the tool starts.
ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::function<void()>& inChild = {},
                const std::filesystem::path& program = TESSIVAL_RENDER) {
  const auto outPath = dir.path() / "stdout.txt";
  const auto errPath = dir.path() / "stderr.txt";
  const std::string cacheHome = CacheHome().string();  // made here, not in the child
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    if (inChild) inChild();
    std::vector<char*> argv;
    std::string tool = program.string();
    argv.push_back(tool.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ToolRun run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  return run;
}

using fixture::Noise;

std::vector<char> Bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

TEST(Render, WritesThePaintPassPicture) {
  TempDir dir;
  const std::vector<std::int16_t> samples = Noise(2 * 16000);  // 2 s of stereo at 8000 Hz
  const auto wav = dir.Write("noise.wav", MakeWav(2, 8000, samples));
  const auto png = dir.path() / "noise.png";
  const ToolRun run = RunTool(dir, {"--size", "320x200", "--zoom", "1.5", "--offset", "-40", "--select", "200:50", "--info",
                                "-o", png.string(), wav.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "已加载: 立体声道, 8000Hz, 2.00秒\n");

  CDocument document;
  CTessivalView view;
  document.AddView(&view);
  picture::Load(view, 2, 8000, samples);
  view.m_zoomFactor = 1.5;
  view.m_offsetX = -40;
  view.m_bSelecting = TRUE;
  view.m_selStart.x = 200;
  view.m_selEnd.x = 50;
  const picture::Picture expected = picture::Paint(view, 320, 200);

  QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.width(), 320);
  ASSERT_EQ(image.height(), 200);
  picture::Picture written{320, 200, {}};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const QRgb c = image.pixel(x, y);
      written.pixels.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
    }
  EXPECT_TRUE(picture::SamePicture(written, expected));
}

picture::Picture PictureOf(const QImage& image) {
  picture::Picture p{image.width(), image.height(), {}};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      p.pixels.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
    }
  return p;
}

// --zoom deep about the middle of a 1200-pixel picture: 60 s of stereo
// zoomed as 35 and 60 notches of the wheel zoom it (60 stop where the
// mapping would leave 32 bits), and a file whose samples stand 10^14
// pixels apart, the view between two of them. The tool draws what the
// viewer draws, both traces cross the whole width, and a label tells where
// the view is.
TEST(Render, DeepZoomTracesReachBothEdges) {
  constexpr int W = 1200;
  constexpr int H = 600;
  TempDir dir;
  std::vector<std::int16_t> minute(2 * 60 * 44100);
  for (std::size_t i = 0; i < minute.size(); i += 2) {
    minute[i] = static_cast<std::int16_t>(static_cast<int>(i / 2 * 7919 % 60000) - 30000);
    minute[i + 1] = static_cast<std::int16_t>(-minute[i] / 2);
  }
  const std::vector<std::int16_t> few = {20000, -20000, -20000, 20000, 5000, 5000, 0, 0, 100, 100};
  auto aboutTheMiddle = [](std::size_t frames, int notches) {
    Viewport v;
    v.client = CRect(0, 0, W, H);
    v.frames = frames;
    for (int k = 0; k < notches; ++k) v = v.ZoomedInAt(W / 2);
    return std::make_pair(v.zoom, v.offsetX);
  };
  struct Row {
    const char* name;
    const std::vector<std::int16_t>* samples;
    std::uint32_t rate;
    std::pair<double, int> view;
  };
  const Row rows[] = {
      {"60 s, 35 notches", &minute, 44100, aboutTheMiddle(60 * 44100, 35)},
      {"60 s, 60 notches", &minute, 44100, aboutTheMiddle(60 * 44100, 60)},
      {"five frames 10^14 pixels apart", &few, 8000, {5e11, -400000000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto wav = dir.Write("deep.wav", MakeWav(2, r.rate, *r.samples));
    const auto png = dir.path() / "deep.png";
    char zoom[64];
    std::snprintf(zoom, sizeof zoom, "%.17g", r.view.first);
    const ToolRun run = RunTool(dir, {"--size", "1200x600", "--zoom", zoom, "--offset", std::to_string(r.view.second),
                                      "-o", png.string(), wav.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const picture::Picture written = PictureOf(QImage(QString::fromStdString(png.string())));

    CDocument document;
    CTessivalView view;
    document.AddView(&view);
    picture::Load(view, 2, r.rate, *r.samples);
    view.m_zoomFactor = r.view.first;
    view.m_offsetX = r.view.second;
    EXPECT_TRUE(picture::SamePicture(written, picture::Paint(view, W, H)));
    for (int x : {0, W - 1}) {
      bool upper = false;
      bool lower = false;
      for (int y = 40; y < 290; ++y) upper |= written.At(x, y) == RGB(200, 0, 0);
      for (int y = 340; y < 600; ++y) lower |= written.At(x, y) == RGB(0, 0, 200);
      EXPECT_TRUE(upper) << "upper trace in column " << x;
      EXPECT_TRUE(lower) << "lower trace in column " << x;
    }
    // No time label falls in view; one label tells where the view is (away
    // from the amplitude label "-1.0" at x = 80).
    int ink = 0;
    for (int y = 580; y < 592; ++y)
      for (int x = 0; x < W; ++x) {
        const COLORREF c = written.At(x, y);
        const bool grey = GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) < 190;
        ink += grey && (x < 75 || x >= 130);
      }
    EXPECT_GT(ink, 20) << "a label";
  }
}

TEST(Render, DefaultSizeAndQuietWithoutInfo) {
  TempDir dir;
  const auto wav = dir.Write("mono.wav", MakeWav(1, 44100, Noise(4410)));
  const auto png = dir.path() / "mono.png";
  // Without XDG_RUNTIME_DIR (root in a container, a cron job) a successful
  // run still prints nothing.
  const ToolRun run = RunTool(dir, {wav.string(), "-o", png.string()}, [] { ::unsetenv("XDG_RUNTIME_DIR"); });
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const QImage image(QString::fromStdString(png.string()));
  EXPECT_EQ(image.size(), QSize(1000, 600));
}

TEST(Render, RefusedFilesExitOneWithTheMessage) {
  TempDir dir;
  fixture::WavSpec eightBit;
  eightBit.bitsPerSample = 8;
  std::vector<char> notRiff = MakeWav(1, 44100, Noise(100));
  notRiff[0] = 'X';
  // An address space too small for the tool to start its text.
  const auto limitMemory = [] {
    const rlimit limit{rlim_t{16} << 20, rlim_t{16} << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  };
  struct Case {
    const char* name;
    std::filesystem::path file;
    std::string message;
    std::function<void()> inChild;
  };
  const std::vector<Case> cases = {
      {"not RIFF", dir.Write("not-riff.wav", notRiff), "不是有效的WAV文件", {}},
      {"8-bit", dir.Write("eight-bit.wav", MakeWav(eightBit, Noise(100))), "只支持16位PCM格式的WAV文件", {}},
      {"3 channels", dir.Write("three.wav", MakeWav(3, 44100, Noise(300))), "只支持单声道和立体声的WAV文件", {}},
      // The loader's text, and the system's reason as the viewer gives it.
      {"missing", dir.path() / "missing.wav", "无法打开文件 (No such file or directory)", {}},
      {"a folder", dir.path(), "无法打开文件 (It is not a regular file.)", {}},
      {"16 MB of address space", dir.Write("small.wav", MakeWav(1, 44100, Noise(100))), "Out of memory.", limitMemory},
  };
  for (const Case& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
    if (c.inChild) continue;  // the sanitizer's shadow memory needs more address space than the limit
#endif
    const auto png = dir.path() / "refused.png";
    const ToolRun run = RunTool(dir, {"--info", "-o", png.string(), c.file.string()}, c.inChild);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, "tessival-render: " + c.file.string() + ": " + c.message + "\n") << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_FALSE(std::filesystem::exists(png)) << c.name;
  }
}

// The file is streamed, never held: a header claiming 2 GiB of samples
// (the largest size that is not a writer's placeholder) and a long file
// draw within the same small address space.
TEST(Render, MemoryDoesNotGrowWithTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  TempDir dir;
  fixture::WavSpec huge;
  huge.explicitDataSize = true;
  huge.dataSize = 0x7FFEFFFEu;
  struct Case {
    const char* name;
    std::filesystem::path file;
    const char* info;
  };
  const Case cases[] = {
      {"2 GiB claimed", dir.Write("huge.wav", MakeWav(huge, Noise(10))), "已加载: 单声道, 44100Hz, 24347.14秒\n"},
      {"64 MB", dir.Write("long.wav", MakeWav(2, 8000, Noise(std::size_t{32} << 20))), "已加载: 立体声道, 8000Hz, 2097.15秒\n"},
  };
  for (const Case& c : cases) {
    const auto png = dir.path() / "drawn.png";
    const ToolRun run = RunTool(dir, {"--info", "-o", png.string(), c.file.string()}, [] {
      const rlimit limit{rlim_t{96} << 20, rlim_t{96} << 20};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.info) << c.name;
    EXPECT_EQ(QImage(QString::fromStdString(png.string())).size(), QSize(1000, 600)) << c.name;
  }
}

// "-" reads standard input: a regular file, or a pipe read as it comes (a
// placeholder size kept in a temporary file in $TMPDIR first, which is gone
// afterwards); the picture is the one the file's path gives.
TEST(Render, StandardInputGivesThePictureOfTheFile) {
  TempDir dir;
  TempDir scratch;
  const std::vector<std::int16_t> samples = Noise(2 * 12000);
  fixture::WavSpec placeholder;
  placeholder.numChannels = 2;
  placeholder.sampleRate = 8000;
  placeholder.explicitDataSize = true;
  placeholder.dataSize = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    std::filesystem::path file;
  };
  const Case cases[] = {
      {"canonical", dir.Write("stereo.wav", MakeWav(2, 8000, samples))},
      {"placeholder size", dir.Write("placeholder.wav", MakeWav(placeholder, samples))},
  };
  const std::vector<std::string> view = {"--size", "300x200", "--zoom", "2.25", "--offset", "-150"};
  for (const Case& c : cases) {
    auto args = [&](const std::string& input, const std::string& png) {
      std::vector<std::string> a = view;
      a.insert(a.end(), {"-o", png, input});
      return a;
    };
    const auto fromPath = dir.path() / "path.png";
    ASSERT_EQ(RunTool(dir, args(c.file.string(), fromPath.string())).status, 0) << c.name;
    const std::string expected = Slurp(fromPath);
    ASSERT_FALSE(expected.empty()) << c.name;

    const std::string file = c.file.string();
    const std::string tmp = scratch.path().string();
    const auto redirected = dir.path() / "redirected.png";
    const ToolRun fromFile = RunTool(dir, args("-", redirected.string()), [&] {
      const int fd = ::open(file.c_str(), O_RDONLY);
      ::dup2(fd, 0);
    });
    EXPECT_EQ(fromFile.status, 0) << c.name << ": " << fromFile.err;
    EXPECT_EQ(Slurp(redirected), expected) << c.name << ", redirected";

    const auto piped = dir.path() / "piped.png";
    const ToolRun fromPipe = RunTool(dir, args("-", piped.string()), [&] {
      int fds[2];
      if (::pipe(fds) != 0) ::_exit(125);
      if (::fork() == 0) {
        ::close(fds[0]);
        const int fd = ::open(file.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
          if (::write(fds[1], buf, static_cast<std::size_t>(n)) != n) break;
        ::_exit(0);
      }
      ::close(fds[1]);
      ::dup2(fds[0], 0);
      ::setenv("TMPDIR", tmp.c_str(), 1);
    });
    EXPECT_EQ(fromPipe.status, 0) << c.name << ": " << fromPipe.err;
    EXPECT_EQ(Slurp(piped), expected) << c.name << ", piped";
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << c.name;
  }
}

QImage RenderAt(const TempDir& dir, const std::filesystem::path& wav, const std::vector<std::string>& scale) {
  const auto png = dir.path() / "scaled.png";
  std::vector<std::string> args = {"--size", "320x200", "-o", png.string(), wav.string()};
  args.insert(args.begin(), scale.begin(), scale.end());
  const ToolRun run = RunTool(dir, args);
  EXPECT_EQ(run.status, 0) << run.err;
  return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
}

// The smallest box holding every pixel of the labels' ink (grey darker
// than the grid: the text colour and its antialiased edges) in the area.
QRect LabelInk(const QImage& image, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 190) box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST(Render, AScaleDrawsTheSameLayoutEnlargedAndSharp) {
  TempDir dir;
  const auto wav = dir.Write("mono.wav", MakeWav(1, 8000, Noise(16000)));
  const QImage one = RenderAt(dir, wav, {});
  ASSERT_EQ(one.size(), QSize(320, 200));
  struct Row {
    std::vector<std::string> args;
    QSize size;
  };
  const Row rows[] = {
      {{"--scale", "1"}, {320, 200}},
      {{"--scale", "1.5"}, {480, 300}},
      {{"--scale", "2"}, {640, 400}},
      {{"--dpi", "192"}, {640, 400}},
      {{"--scale", "0.5"}, {160, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    const QImage image = RenderAt(dir, wav, row.args);
    EXPECT_EQ(image.size(), row.size);
    if (row.args[1] == "1") {
      EXPECT_EQ(image, one);
    }
  }
  EXPECT_EQ(RenderAt(dir, wav, {"--dpi", "192"}), RenderAt(dir, wav, {"--scale", "2"}));

  const QImage two = RenderAt(dir, wav, {"--scale", "2"});
  ASSERT_EQ(two.size(), QSize(640, 400));
  // Every grid row of the ratio-1 picture (a row mostly in the grid's or
  // background's colours with grid dots along it) is rows 2y and 2y + 1.
  const QRgb grid = qRgb(200, 200, 200);
  auto gridRow = [grid](const QImage& image, int y) {
    int dots = 0;
    for (int x = 0; x < image.width(); ++x) dots += image.pixel(x, y) == grid;
    return dots >= image.width() / 4;
  };
  int gridRows = 0;
  for (int y = 0; y < 200; ++y) {
    if (!gridRow(one, y)) continue;
    ++gridRows;
    EXPECT_TRUE(gridRow(two, 2 * y) && gridRow(two, 2 * y + 1)) << "grid row " << y;
  }
  EXPECT_GE(gridRows, 4);
  // The labels: the time labels' ink along the bottom and the amplitude
  // labels' at the left stand at twice their place and size, within a
  // device pixel of rounding at each edge.
  for (const QRect& area : {QRect(0, 178, 320, 22), QRect(0, 0, 40, 178)}) {
    const QRect a = LabelInk(one, area);
    const QRect b = LabelInk(two, QRect(2 * area.x(), 2 * area.y(), 2 * area.width(), 2 * area.height()));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(b.left(), 2 * a.left(), 1);
    EXPECT_NEAR(b.top(), 2 * a.top(), 1);
    EXPECT_NEAR(b.right() + 1, 2 * (a.right() + 1), 1);
    EXPECT_NEAR(b.bottom() + 1, 2 * (a.bottom() + 1), 1);
  }
  // The trace covers the ratio-1 trace doubled: each of its pixels has the
  // trace's colour in its 2 x 2 block, give or take a device pixel.
  const QRgb trace = qRgb(0, 100, 200);
  int tracePixels = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      if (one.pixel(x, y) != trace) continue;
      ++tracePixels;
      bool found = false;
      for (int v = 2 * y - 1; v <= 2 * y + 2 && !found; ++v)
        for (int u = 2 * x - 1; u <= 2 * x + 2 && !found; ++u)
          found = two.valid(u, v) && two.pixel(u, v) == trace;
      ASSERT_TRUE(found) << "trace pixel (" << x << ", " << y << ")";
    }
  EXPECT_GT(tracePixels, 320);
}

TEST(Render, BadUsageExitsTwo) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(1, 44100, Noise(100)));
  const std::string png = (dir.path() / "out.png").string();
  const std::vector<std::vector<std::string>> cases = {
      {},
      {wav.string()},                                   // no output
      {"-o", png},                                      // no input
      {"-o", png, wav.string(), wav.string()},          // two inputs
      {"--frobnicate", "-o", png, wav.string()},        // unknown option
      {"--size", "0x600", "-o", png, wav.string()},     // empty picture
      {"--size", "1000", "-o", png, wav.string()},      // no height
      {"--zoom", "0.05", "-o", png, wav.string()},      // below the viewer's least zoom
      {"--zoom", "nan", "-o", png, wav.string()},       //
      {"--offset", "3000000000", "-o", png, wav.string()},  // beyond 32 bits
      {"--select", "12", "-o", png, wav.string()},      // one edge
      {"-o", png, wav.string(), "--zoom"},              // option without its value
      {"--scale", "0.4", "-o", png, wav.string()},     // below the least scale
      {"--scale", "9", "-o", png, wav.string()},       // above the largest
      {"--scale", "2x", "-o", png, wav.string()},      //
      {"--dpi", "40", "-o", png, wav.string()},        // --scale 0.42
  };
  for (const auto& args : cases) {
    const ToolRun run = RunTool(dir, args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(run.status, 2) << joined;
    EXPECT_NE(run.err.find("usage: tessival-render"), std::string::npos) << joined << run.err;
    EXPECT_FALSE(std::filesystem::exists(png)) << joined;
  }
}

// A picture that cannot be written is an error (exit 1, the reason on
// standard error), and whatever the output path held before is still there.
TEST(Render, AFailedWriteLeavesWhatWasThere) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(2, 44100, Noise(2 * 44100)));

  const auto missing = dir.path() / "no-such-folder" / "out.png";
  const ToolRun noFolder = RunTool(dir, {"-o", missing.string(), wav.string()});
  EXPECT_EQ(noFolder.status, 1);
  EXPECT_NE(noFolder.err.find("cannot create the file"), std::string::npos) << noFolder.err;

  const ToolRun folder = RunTool(dir, {"-o", dir.path().string(), wav.string()});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("tessival-render: " + dir.path().string() + ": "), std::string::npos) << folder.err;

  const ToolRun full = RunTool(dir, {"-o", "/dev/full", wav.string()});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;

  // The file system refuses the picture part way (a 2 KiB file size limit):
  // the earlier picture stays, and no half-written file is left beside it.
  const auto old = dir.Write("old.png", std::vector<char>{'k', 'e', 'e', 'p'});
  const ToolRun limited = RunTool(dir, {"-o", old.string(), wav.string()}, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2048, 2048};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("cannot write"), std::string::npos) << limited.err;
  EXPECT_EQ(Slurp(old), "keep");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"ok.wav", "old.png", "stderr.txt", "stdout.txt"}));

  // Written in full, the picture replaces the earlier one.
  const ToolRun ok = RunTool(dir, {"-o", old.string(), wav.string()});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(QImage(QString::fromStdString(old.string())).size(), QSize(1000, 600));
}

// In a folder that takes no new file, a file that may be written is
// written in place, and only once the whole picture is at hand and there is
// room for it: a size limit leaves the earlier picture.
TEST(Render, AFolderThatTakesNoNewFileIsWrittenInPlace) {
  TempDir logs;
  fixture::SharedTempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(2, 44100, Noise(2 * 44100)));
  const auto old = dir.Write("old.png", std::vector<char>{'k', 'e', 'e', 'p'});
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                               std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                               std::filesystem::perms::others_exec);
  std::filesystem::permissions(old, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                                        ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
  // Root may create files anywhere: the tool then runs as nobody, for whom
  // the folder is read-only as it is for its owner once made so. The child
  // runs a copy of the tool, as the build folder may be out of its reach.
  const bool root = ::geteuid() == 0;
  if (!root) std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  const fixture::ProgramCopy tool(TESSIVAL_RENDER);
  const auto asUnprivileged = [root] {
    if (root && !fixture::BecomeNobody()) ::_exit(126);
  };
  struct Case {
    const char* name;
    rlim_t sizeLimit;  // 0: none
    int status;
  };
  const Case cases[] = {{"a 2 KiB size limit", 2048, 1}, {"no limit", 0, 0}};
  for (const Case& c : cases) {
    const ToolRun run = RunTool(logs, {"-o", old.string(), wav.string()}, [&] {
      if (c.sizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{c.sizeLimit, c.sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      asUnprivileged();
    }, tool.path());
    ASSERT_EQ(run.status, c.status) << c.name << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "") << c.name;
      EXPECT_EQ(QImage(QString::fromStdString(old.string())).size(), QSize(1000, 600)) << c.name;
    } else {
      EXPECT_EQ(run.err, "tessival-render: " + old.string() + ": cannot write: File too large\n") << c.name;
      EXPECT_EQ(Slurp(old), "keep") << c.name;
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ok.wav", "old.png"})) << c.name;
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

// A symbolic link is written through to the file it leads to, which may not
// be there yet; "-" is standard output, which then holds the PNG alone.
TEST(Render, OutputThroughLinksAndToStandardOutput) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(1, 8000, Noise(8000)));
  std::filesystem::create_directory(dir.path() / "pictures");
  const auto target = dir.Write("pictures/real.png", std::vector<char>{'o', 'l', 'd'});
  std::filesystem::create_symlink("pictures/real.png", dir.path() / "link.png");
  std::filesystem::create_symlink("pictures/new.png", dir.path() / "dangling.png");
  std::filesystem::create_symlink("link.png", dir.path() / "link-to-link.png");
  struct Case {
    const char* link;
    std::filesystem::path written;
  };
  const Case cases[] = {{"link.png", target},
                        {"dangling.png", dir.path() / "pictures" / "new.png"},
                        {"link-to-link.png", target}};
  for (const Case& c : cases) {
    const ToolRun run = RunTool(dir, {"--size", "64x48", "-o", (dir.path() / c.link).string(), wav.string()});
    ASSERT_EQ(run.status, 0) << c.link << ": " << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / c.link)) << c.link;
    EXPECT_EQ(QImage(QString::fromStdString(c.written.string())).size(), QSize(64, 48)) << c.link;
    std::filesystem::remove(c.written);
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "pictures"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "scratch files left beside the targets";

  const auto file = dir.path() / "file.png";
  ASSERT_EQ(RunTool(dir, {"--size", "64x48", "-o", file.string(), wav.string()}).status, 0);
  const ToolRun piped = RunTool(dir, {"--size", "64x48", "--info", "-o", "-", wav.string()});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, Slurp(file));
  EXPECT_EQ(piped.err, "已加载: 单声道, 8000Hz, 1.00秒\n");
}

// Without any font (a font configuration that finds none, as on a server
// without fonts, or one whose only font file is cut short) the picture is
// still drawn, without its labels, and written; the tool says so once.
TEST(Render, NoUsableFontDrawsThePictureWithoutLabels) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(2, 8000, Noise(2 * 8000)));
  const auto labelled = dir.path() / "labelled.png";
  ASSERT_EQ(RunTool(dir, {"--size", "320x200", "-o", labelled.string(), wav.string()}).status, 0);
  // No font is no answer to remember.
  const auto answers = CacheHome() / "tessival" / "fonts-tessival-render";
  ASSERT_TRUE(std::filesystem::remove(answers));

  const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  const std::string whole = Slurp(font);
  ASSERT_GT(whole.size(), 4096u) << font;
  std::filesystem::create_directory(dir.path() / "fonts");
  dir.Write("fonts/LiberationSans-Regular.ttf", std::vector<char>(whole.begin(), whole.begin() + 4096));
  dir.Write("empty.conf", Bytes("<fontconfig/>\n"));
  dir.Write("cut.conf", Bytes("<fontconfig><dir>" + (dir.path() / "fonts").string() + "</dir><cachedir>" +
                                       (dir.path() / "cache").string() + "</cachedir></fontconfig>\n"));
  for (const char* config : {"empty.conf", "cut.conf"}) {
    const std::string configPath = (dir.path() / config).string();
    const auto png = dir.path() / "bare.png";
    const ToolRun run = RunTool(dir, {"--size", "320x200", "-o", png.string(), wav.string()},
                                [&] { ::setenv("FONTCONFIG_FILE", configPath.c_str(), 1); });
    ASSERT_EQ(run.status, 0) << config << ": " << run.err;
    EXPECT_EQ(run.err,
              "tessival-render: fontconfig finds no font for \"Arial\" that FreeType opens: the picture is drawn "
              "without labels\n")
        << config;
    const QImage bare(QString::fromStdString(png.string()));
    const QImage full(QString::fromStdString(labelled.string()));
    ASSERT_EQ(bare.size(), QSize(320, 200)) << config;
    // The labels are the difference: the trace and the grid are the same.
    int differ = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) differ += bare.pixel(x, y) != full.pixel(x, y);
    EXPECT_GT(differ, 0) << config;
    EXPECT_LT(differ, 320 * 200 / 20) << config;
  }
  EXPECT_FALSE(std::filesystem::exists(answers));
}

// The cache of fontconfig's answers across runs, in a font setup of the
// test's own (one folder holding a copy of Liberation Sans): a run takes the
// answer of the run before and leaves the cache file as it is; a change to
// anything the answer depends on makes the next run ask fontconfig again and
// write a new answer. Either way the picture is the one a run without the
// cache draws.
TEST(Render, FontAnswersServeUntilWhatTheyDependOnChanges) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(2, 8000, Noise(2 * 8000)));
  const auto fonts = dir.path() / "fonts";
  std::filesystem::create_directory(fonts);
  const auto font = fonts / "LiberationSans-Regular.ttf";
  std::filesystem::copy_file("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", font);
  std::filesystem::create_directory(dir.path() / "conf");
  const auto config = dir.Write("conf/fonts.conf", Bytes("<fontconfig><dir>" + fonts.string() + "</dir><cachedir>" +
                                                    (dir.path() / "fc-cache").string() + "</cachedir></fontconfig>\n"));
  const auto answers = dir.path() / "xdg-cache" / "tessival" / "fonts-tessival-render";
  const auto png = dir.path() / "out.png";
  // The picture; cached false: with the cache in a folder that cannot be made.
  const auto draw = [&](bool cached, const std::function<void()>& inChild = {}) {
    const ToolRun run = RunTool(dir, {"--size", "320x200", "-o", png.string(), wav.string()}, [&] {
      ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
      ::setenv("XDG_CACHE_HOME", cached ? (dir.path() / "xdg-cache").c_str() : "/dev/null/cache", 1);
      if (inChild) inChild();
    });
    EXPECT_EQ(run.status, 0) << run.err;
    return Slurp(png);
  };
  // The cache file as made: its inode and modification time (an inode
  // alone may come back, when one run writes two answers).
  const auto made = [&] {
    struct stat st {};
    if (::stat(answers.c_str(), &st) != 0) return std::string();
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  };

  const std::string first = draw(true);
  std::string written = made();
  ASSERT_NE(written, "");
  EXPECT_EQ(first, draw(false));
  EXPECT_EQ(draw(true), first);
  EXPECT_EQ(made(), written);

  const std::string dejavu = Slurp("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  struct Row {
    const char* change;
    std::function<void()> make;
    std::function<void()> inChild;
  };
  const Row rows[] = {
      {"the configuration file's time",
       [&] { std::filesystem::last_write_time(config, std::filesystem::last_write_time(config) + std::chrono::seconds(1)); },
       {}},
      {"a file added to the font folder", [&] { dir.Write("fonts/notes.txt", Bytes("notes\n")); }, {}},
      // Rewritten in place: the folder's time stays, and so do fontconfig's
      // own cache and its idea of the face; FreeType opens another.
      {"the font file rewritten with another face",
       [&] {
         std::ofstream out(font, std::ios::binary | std::ios::in | std::ios::trunc);
         out << dejavu;
       },
       {}},
      {"the default language", {}, [] { ::setenv("FC_LANG", "de", 1); }},
  };
  for (const Row& row : rows) {
    if (row.make) row.make();
    const std::string cached = draw(true, row.inChild);
    EXPECT_NE(made(), written) << row.change;
    written = made();
    EXPECT_EQ(cached, draw(false, row.inChild)) << row.change;
  }
  EXPECT_NE(draw(false), first);  // DejaVu Sans draws other labels
}

TEST(Render, HelpAndVersion) {
  TempDir dir;
  const ToolRun help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tessival-render", 0), 0u) << help.out;
  const ToolRun version = RunTool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tessival-render " TESSIVAL_VERSION "\n");
}

// For RunTool: standard input becomes a pipe that a child of the tool's
// own fills with the file; TMPDIR is set to tmpdir.
std::function<void()> PipedFrom(const std::filesystem::path& file, const std::string& tmpdir) {
  return [file = file.string(), tmpdir] {
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(125);
    if (::fork() == 0) {
      ::close(fds[0]);
      const int fd = ::open(file.c_str(), O_RDONLY);
      char buf[1 << 16];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0)
        if (::write(fds[1], buf, static_cast<std::size_t>(n)) != n) break;
      ::_exit(0);
    }
    ::close(fds[1]);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
  };
}

const char* const kCannotKeep = "tessival-render: -: standard input cannot be kept in a temporary file: ";

// A pipe whose header gives the data's real size is read as it comes, and
// one with a placeholder size is kept in memory up to 1 MiB: neither needs
// TMPDIR. Beyond that the copy needs a file, and where TMPDIR gives none
// the tool says so, not that the input is no WAV file.
TEST(Render, StandardInputNeedsATemporaryFileOnlyForALongPlaceholderStream) {
  TempDir dir;
  TempDir readOnly;
  fixture::WavSpec placeholder;
  placeholder.numChannels = 2;
  placeholder.sampleRate = 8000;
  placeholder.explicitDataSize = true;
  placeholder.dataSize = 0xFFFFFFFFu;
  struct File {
    const char* name;
    std::filesystem::path path;
    bool drawn;  // without a temporary file
  };
  const File files[] = {
      {"real size", dir.Write("real.wav", MakeWav(2, 8000, Noise(2 * 8000))), true},
      {"placeholder, 32 KB", dir.Write("short.wav", MakeWav(placeholder, Noise(2 * 8000))), true},
      {"placeholder, 2 MiB", dir.Write("long.wav", MakeWav(placeholder, Noise(std::size_t{1} << 20))), false},
  };
  struct Tmp {
    std::string dir;
    const char* reason;  // nullptr: whatever the system says
  };
  std::vector<Tmp> tmps = {{"/nonexistent", "No such file or directory"},
                           {"/dev/null", "Not a directory"},
                           {"/proc", nullptr},
                           {"no/such/relative/folder", "No such file or directory"}};
  // Root writes into a read-only folder.
  if (::geteuid() != 0) {
    std::filesystem::permissions(readOnly.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    tmps.push_back({readOnly.path().string(), "Permission denied"});
  }
  const std::vector<std::string> view = {"--size", "200x100", "--zoom", "1.5", "--offset", "-20"};
  for (const File& f : files) {
    std::string expected;
    if (f.drawn) {
      std::vector<std::string> args = view;
      args.insert(args.end(), {"-o", (dir.path() / "path.png").string(), f.path.string()});
      ASSERT_EQ(RunTool(dir, args).status, 0) << f.name;
      expected = Slurp(dir.path() / "path.png");
    }
    for (const Tmp& t : tmps) {
      const auto png = dir.path() / "piped.png";
      std::filesystem::remove(png);
      std::vector<std::string> args = view;
      args.insert(args.end(), {"-o", png.string(), "-"});
      const ToolRun run = RunTool(dir, args, PipedFrom(f.path, t.dir));
      if (f.drawn) {
        EXPECT_EQ(run.status, 0) << f.name << ", TMPDIR=" << t.dir << ": " << run.err;
        EXPECT_EQ(run.err, "") << f.name << ", TMPDIR=" << t.dir;
        EXPECT_TRUE(Slurp(png) == expected) << f.name << ", TMPDIR=" << t.dir;
      } else {
        EXPECT_EQ(run.status, 1) << f.name << ", TMPDIR=" << t.dir;
        if (t.reason) {
          EXPECT_EQ(run.err, kCannotKeep + std::string(t.reason) + "\n") << f.name << ", TMPDIR=" << t.dir;
        } else {
          EXPECT_EQ(run.err.rfind(kCannotKeep, 0), 0u) << f.name << ", TMPDIR=" << t.dir << ": " << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(png)) << f.name << ", TMPDIR=" << t.dir;
      }
    }
  }
  std::filesystem::permissions(readOnly.path(), std::filesystem::perms::owner_all);
}

// A temporary copy that the file system refuses part way (a file size limit
// of 16 KiB, as a full disk would) ends the run with the reason; nothing is
// written and the copy is gone.
TEST(Render, ACopyOfStandardInputThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  TempDir tmp;
  fixture::WavSpec placeholder;
  placeholder.explicitDataSize = true;
  placeholder.dataSize = 0xFFFFFFFFu;
  const auto wav = dir.Write("long.wav", MakeWav(placeholder, Noise(std::size_t{1} << 20)));
  const auto png = dir.path() / "out.png";
  const auto piped = PipedFrom(wav, tmp.path().string());
  const ToolRun run = RunTool(dir, {"-o", png.string(), "-"}, [&] {
    piped();
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, kCannotKeep + std::string("File too large\n"));
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// "-o -" into a pipe whose reader has gone: exit 1 with the reason, as the
// help says, not death by SIGPIPE.
TEST(Render, StandardOutputWithoutAReaderExitsOne) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(1, 8000, Noise(8000)));
  const ToolRun run = RunTool(dir, {"--size", "64x48", "-o", "-", wav.string()}, [] {
    std::signal(SIGPIPE, SIG_DFL);
    int fds[2];
    if (::pipe(fds) != 0) ::_exit(125);
    ::close(fds[0]);
    ::dup2(fds[1], 1);
    ::close(fds[1]);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tessival-render: standard output: cannot write: Broken pipe\n");
}

// Passes a file descriptor over a local socket; -1 sends none.
void SendFd(int socket, int fd) {
  char byte = fd >= 0 ? 'y' : 'n';
  iovec io{&byte, 1};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  (void)::sendmsg(socket, &msg, 0);
}

int ReceiveFd(int socket) {
  char byte = 0;
  iovec io{&byte, 1};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (::recvmsg(socket, &msg, 0) != 1) return -1;
  const cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (!c || c->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return fd;
}

// SIGINT or SIGTERM while the picture is being written (the tool held, by a
// seccomp listener, in the fchmod that follows the making of its scratch
// file) ends the tool and takes the scratch file with it.
TEST(Render, ASignalDuringTheWriteLeavesNoScratchFile) {
  TempDir dir;
  const auto wav = dir.Write("ok.wav", MakeWav(1, 8000, Noise(8000)));
  for (const int sig : {SIGINT, SIGTERM}) {
    TempDir out;
    const auto png = out.path() / "out.png";
    int channel[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    bool supported = true;
    bool signalled = false;
    std::thread holder([&] {
      const int listener = ReceiveFd(channel[0]);
      if (listener < 0) {
        supported = false;
        return;
      }
      for (;;) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1 || !(p.revents & POLLIN)) break;
        seccomp_notif note{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &note) != 0) break;
        bool scratch = false;
        for (const auto& entry : std::filesystem::directory_iterator(out.path()))
          scratch |= entry.path().filename().string().rfind("out.png.", 0) == 0;
        if (scratch) {
          // Not answered: the signal ends the wait.
          signalled = ::kill(static_cast<pid_t>(note.pid), sig) == 0;
          break;
        }
        seccomp_notif_resp go{};
        go.id = note.id;
        go.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &go) != 0) break;
      }
      // Closing the listener lets an unanswered call go on; by now the
      // signal is pending.
      ::close(listener);
    });
    const ToolRun run = RunTool(dir, {"--size", "64x48", "-o", png.string(), wav.string()}, [&] {
      std::signal(SIGINT, SIG_DFL);
      std::signal(SIGTERM, SIG_DFL);
      sock_filter filter[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
      int listener = -1;
      if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        listener = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
      SendFd(channel[1], listener);
      if (listener >= 0) ::close(listener);
    });
    ::close(channel[1]);
    holder.join();
    ::close(channel[0]);
    if (!supported) GTEST_SKIP() << "no seccomp listener here";
    EXPECT_TRUE(signalled) << sig << ": " << run.err;
    EXPECT_EQ(run.status, -1) << sig << ": ended by the signal";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << sig;
  }
}

}  // namespace

namespace {

// The tool's runs with a cache home of the test's own.
ToolRun RunWithCache(const TempDir& dir, const std::filesystem::path& home, std::vector<std::string> args) {
  const std::string where = home.string();
  return RunTool(dir, args, [where] {
    ::setenv("XDG_CACHE_HOME", where.c_str(), 1);
    ::unsetenv("TESSIVAL_NO_CACHE");
  });
}

std::vector<std::filesystem::path> PeakEntries(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(home / "tessival", ec))
    if (e.path().filename().string().rfind("peaks-", 0) == 0) found.push_back(e.path());
  return found;
}

// The entry's modification time: set at each use.
std::int64_t UsedAt(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim.tv_sec;
}

void SetUsedAt(const std::filesystem::path& p, std::int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

}  // namespace

// The first render of a file keeps its summaries; the next draws from them
// and writes the same PNG, byte for byte, as a render without the cache,
// at any zoom and place. A render that reads only part of the file keeps
// nothing.
TEST(Render, KeptSummariesDrawTheSamePicture) {
  TempDir dir;
  fixture::WavSpec lying;  // a header that claims more than the file holds
  lying.explicitDataSize = true;
  lying.dataSize = 3'000'001;
  std::vector<char> lyingBytes = MakeWav(lying, Noise(700'001, 4));
  lyingBytes.pop_back();  // its last sample's high byte missing
  std::vector<std::int16_t> quietEnd = Noise(2 * 400'000, 5);
  std::fill(quietEnd.begin() + 500'000, quietEnd.end(), std::int16_t{3});
  struct File {
    const char* name;
    std::vector<char> bytes;
  };
  const File files[] = {
      {"stereo", MakeWav(2, 44100, Noise(2 * 600'000, 3))},
      {"stereo, odd count, a quiet end", MakeWav(2, 8000, [&] { auto s = quietEnd; s.push_back(9); return s; }())},
      {"mono, claimed beyond its end", lyingBytes},
  };
  const std::vector<std::vector<std::string>> views = {
      {},
      {"--size", "333x170"},
      {"--zoom", "2.5", "--offset", "-300"},
      {"--zoom", "400", "--offset", "-150000"},
      {"--zoom", "0.4", "--offset", "35", "--select", "10:90"},
      {"--size", "100x80", "--scale", "1.5"},
  };
  for (const File& f : files) {
    const std::filesystem::path home = dir.path() / (std::string(f.name) + " cache");
    std::filesystem::create_directory(home);
    const auto wav = dir.Write("take.wav", f.bytes);
    const auto png = dir.path() / "drawn.png";
    // A deep zoom reads a few samples: nothing is kept.
    ASSERT_EQ(RunWithCache(dir, home, {"--zoom", "400", "-o", png.string(), wav.string()}).status, 0) << f.name;
    EXPECT_TRUE(PeakEntries(home).empty()) << f.name;
    ASSERT_EQ(RunWithCache(dir, home, {"-o", png.string(), wav.string()}).status, 0) << f.name;
    const std::vector<std::filesystem::path> entries = PeakEntries(home);
    ASSERT_EQ(entries.size(), 1u) << f.name;
    for (const auto& v : views) {
      std::vector<std::string> args = v;
      args.insert(args.end(), {"-o", png.string(), wav.string()});
      std::vector<std::string> without = args;
      without.insert(without.begin(), "--no-cache");
      SetUsedAt(entries[0], 1000);
      ASSERT_EQ(RunWithCache(dir, home, without).status, 0) << f.name;
      const std::string expected = Slurp(png);
      EXPECT_EQ(UsedAt(entries[0]), 1000) << f.name << ": --no-cache read the entry";
      const ToolRun run = RunWithCache(dir, home, args);
      ASSERT_EQ(run.status, 0) << f.name << ": " << run.err;
      EXPECT_GT(UsedAt(entries[0]), 1000) << f.name << ": the entry was not used";
      EXPECT_TRUE(Slurp(png) == expected) << f.name << ", view " << ::testing::PrintToString(v);
    }
  }
}

// With its summaries kept, a render of a file that is not in the page
// cache reads a small part of it; without them, all of it.
TEST(Render, KeptSummariesSpareReadingTheFile) {
  TempDir dir;
  const auto wav = dir.Write("long.wav", MakeWav(1, 44100, Noise(std::size_t{16} << 20, 6)));  // 32 MiB
  const auto png = dir.path() / "drawn.png";
  const std::filesystem::path home = dir.path() / "cache";
  std::filesystem::create_directory(home);
  ASSERT_EQ(RunWithCache(dir, home, {"--size", "200x100", "-o", png.string(), wav.string()}).status, 0);
  ASSERT_EQ(PeakEntries(home).size(), 1u);
  // The share of the file's pages in memory after a render of the evicted
  // file.
  auto residentAfter = [&](const std::vector<std::string>& args) {
    fixture::EvictFromPageCache(wav);
    const ToolRun run = RunWithCache(dir, home, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return fixture::ShareInPageCache(wav);
  };
  const double streamed = residentAfter({"--no-cache", "--size", "200x100", "-o", png.string(), wav.string()});
  if (streamed < 0.9) GTEST_SKIP() << "the file system keeps what is read elsewhere (" << streamed << " in memory)";
  const double kept = residentAfter({"--size", "200x100", "-o", png.string(), wav.string()});
  EXPECT_LT(kept, 0.25) << "of the file read with its summaries kept";
}

// Under an address-space limit that leaves no room for a mapping of the
// file, a render whose summaries are kept draws from the stream, as the
// first did, and the picture is the same.
TEST(Render, KeptSummariesNeedNoMoreMemoryThanTheStream) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  TempDir dir;
  const auto wav = dir.Write("long.wav", MakeWav(2, 8000, Noise(std::size_t{32} << 20)));  // 64 MB
  const std::filesystem::path home = dir.path() / "cache";
  std::filesystem::create_directory(home);
  const auto first = dir.path() / "first.png";
  const auto png = dir.path() / "drawn.png";
  ASSERT_EQ(RunWithCache(dir, home, {"-o", first.string(), wav.string()}).status, 0);
  ASSERT_EQ(PeakEntries(home).size(), 1u);
  const std::string where = home.string();
  for (const rlim_t mib : {rlim_t{96}, rlim_t{128}}) {
    const ToolRun run = RunTool(dir, {"-o", png.string(), wav.string()}, [where, mib] {
      ::setenv("XDG_CACHE_HOME", where.c_str(), 1);
      const rlimit limit{mib << 20, mib << 20};
      ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(run.status, 0) << mib << " MiB: " << run.err;
    EXPECT_TRUE(Slurp(png) == Slurp(first)) << mib << " MiB";
  }
}
