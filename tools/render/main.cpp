// tessival-render: runs the viewer's own paint pass headless at a given
// client size, zoom, offset and selection, and writes the picture as a PNG.
// The file is checked as the viewer's loader checks it, then streamed: the
// traces are fed from the samples of the visible range as they are read, a
// stretch at a time, so memory does not grow with the file.
//
//   tessival-render [--size WxH] [--zoom FACTOR] [--offset PIXELS]
//                   [--select X0:X1] [--scale R] [--info] [--no-cache]
//                   -o OUT.png FILE.wav
//
// --scale R draws the picture of the --size client at R device pixels per
// pixel, as a screen of that device-pixel ratio shows it: a PNG of
// round(W R) x round(H R). --dpi DPI is the same as --scale DPI/96.
//
// The peak summaries of a file named by its path are kept in the user's
// cache and read from there (kept_summaries.h); --no-cache, or
// TESSIVAL_NO_CACHE=1 in the environment, does without them.
//
// FILE.wav "-" is standard input. A pipe is read forward as it comes; one
// whose header leaves the data's length to the end of the stream is kept
// first (beyond 1 MiB in an unlinked temporary file in $TMPDIR, default
// /tmp), up to the 4 GiB of data its header can address and no further.
//
// Exit status: 0 drawn (also without labels when no font can be had, which
// is said once on standard error); 1 the file was refused or could not be
// opened (the file's name and the loader's message on standard error, with
// the system's reason where it could not be opened; nothing written) or the
// picture could not be drawn (memory) or written (the reason on standard
// error; a file already at OUT.png is replaced only by a complete picture);
// 2 bad usage (a usage line on standard error). "-o -" writes the PNG to
// standard output, and then --info goes to standard error.

#include <sys/mman.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/headless.h"
#include "platform/gdi/scoped_select.h"
#include "platform/gdi/text.h"
#include "platform/wnd/document.h"
#include "tools/render/kept_summaries.h"
#include "tools/render/png_writer.h"
#include "view/tessival_view.h"
#include "view/trace_stream.h"
#include "view/wav_stream.h"

#ifndef TESSIVAL_VERSION
#error "TESSIVAL_VERSION must be defined by the build"
#endif

namespace {

constexpr const char* kUsage =
    "usage: tessival-render [--size WxH] [--zoom FACTOR] [--offset PIXELS] [--select X0:X1] [--scale R] [--info] "
    "[--no-cache] -o OUT.png FILE.wav|-";

constexpr const char* kHelp =
    "Draws a 16-bit PCM WAV file as the viewer shows it and writes the picture as a PNG.\n"
    "\n"
    "  --size WxH        client size in pixels, each 1 to 16384 (default 1000x600)\n"
    "  --zoom FACTOR     horizontal zoom, at least 0.1 (default 1.0: the whole file across the width)\n"
    "  --offset PIXELS   x of the file's first sample, may be negative (default 0)\n"
    "  --select X0:X1    draw the selection band between the two columns\n"
    "  --scale R         device pixels per pixel, 0.5 to 8 (default 1): the picture of the --size\n"
    "                    client as a screen of that device-pixel ratio shows it, a PNG of\n"
    "                    round(W R) x round(H R) pixels\n"
    "  --dpi DPI         the same as --scale DPI/96 (144 is --scale 1.5)\n"
    "  --info            print the loader's message (channels, rate, duration) on standard output\n"
    "                    (on standard error with -o -)\n"
    "  --no-cache        neither read nor keep the file's peak summaries in the user's cache\n"
    "                    ($XDG_CACHE_HOME/tessival, as TESSIVAL_NO_CACHE=1 does)\n"
    "  -o, --output OUT  the PNG to write; - writes it to standard output\n"
    "  -h, --help        this help\n"
    "  --version         the version\n"
    "\n"
    "FILE.wav - reads standard input. A pipe is read as it comes; where its header leaves the data's\n"
    "length to the end of the stream (a placeholder size), the stream is first kept, beyond 1 MiB in\n"
    "an unlinked temporary file in $TMPDIR (default /tmp), up to the 4 GiB of data its header can\n"
    "address; the rest of the stream is not read.\n"
    "\n"
    "Exit status: 0 drawn (without labels when no font can be had); 1 the file was refused or could not\n"
    "be opened (the file's name and the viewer's message on standard error, nothing written) or the\n"
    "picture could not be drawn or written (an earlier OUT.png is left as it was); 2 bad usage.\n";

constexpr int kMaxSide = 16384;

// Address space the tool needs beyond the picture: fontconfig's start-up
// (it parses its whole configuration) and the threads' stacks. fontconfig
// does not survive running out of memory part way through that parse, so
// where this much cannot be had the tool says "Out of memory." before it
// starts.
constexpr std::size_t kHeadroom = std::size_t{40} << 20;

// True when `bytes` of address space can be had now. The probe maps
// nothing that could be touched and gives it back at once.
bool AddressSpaceFor(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, bytes);
  return true;
}
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 8.0;

struct Options {
  int width = 1000;
  int height = 600;
  double zoom = 1.0;
  int offset = 0;
  double scale = 1.0;
  std::optional<std::pair<int, int>> select;
  bool info = false;
  bool noCache = false;
  std::string output;
  std::string input;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string what;
};

bool ParseInt(std::string_view text, int& out) {
  if (text.empty()) return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size() || v < -2147483648LL || v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

// Two integers separated by sep: "1000x600", "120:300".
bool ParsePair(std::string_view text, char sep, int& a, int& b) {
  const auto at = text.find(sep);
  return at != std::string_view::npos && ParseInt(text.substr(0, at), a) && ParseInt(text.substr(at + 1), b);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --name=value or --name value.
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= argc) throw UsageError{name + " needs a value"};
      return argv[++i];
    };
    auto noValue = [&] {
      if (inlineValue) throw UsageError{name + " takes no value"};
    };

    if (name == "-h" || name == "--help") {
      noValue();
      o.help = true;
    } else if (name == "--version") {
      noValue();
      o.version = true;
    } else if (name == "--info") {
      noValue();
      o.info = true;
    } else if (name == "--no-cache") {
      noValue();
      o.noCache = true;
    } else if (name == "-o" || name == "--output") {
      o.output = value();
      if (o.output.empty()) throw UsageError{"the output path is empty"};
    } else if (name == "--size") {
      const std::string v = value();
      if (!ParsePair(v, 'x', o.width, o.height) || o.width < 1 || o.height < 1 || o.width > kMaxSide ||
          o.height > kMaxSide)
        throw UsageError{"--size wants WxH, each 1 to " + std::to_string(kMaxSide) + ", not '" + v + "'"};
    } else if (name == "--zoom") {
      const std::string v = value();
      char* end = nullptr;
      errno = 0;
      const double z = std::strtod(v.c_str(), &end);
      // The viewer never zooms out below 0.1.
      if (v.empty() || errno != 0 || end != v.c_str() + v.size() || !std::isfinite(z) || z < 0.1)
        throw UsageError{"--zoom wants a number of at least 0.1, not '" + v + "'"};
      o.zoom = z;
    } else if (name == "--offset") {
      const std::string v = value();
      if (!ParseInt(v, o.offset)) throw UsageError{"--offset wants a whole number of pixels, not '" + v + "'"};
    } else if (name == "--scale" || name == "--dpi") {
      const std::string v = value();
      const bool dpi = name == "--dpi";
      char* end = nullptr;
      errno = 0;
      const double r = std::strtod(v.c_str(), &end) / (dpi ? 96.0 : 1.0);
      if (v.empty() || errno != 0 || end != v.c_str() + v.size() || !std::isfinite(r) || r < kMinScale ||
          r > kMaxScale) {
        throw UsageError{dpi ? "--dpi wants a number from 48 to 768, not '" + v + "'"
                             : "--scale wants a number from 0.5 to 8, not '" + v + "'"};
      }
      o.scale = r;
    } else if (name == "--select") {
      const std::string v = value();
      int x0 = 0;
      int x1 = 0;
      if (!ParsePair(v, ':', x0, x1)) throw UsageError{"--select wants X0:X1, not '" + v + "'"};
      o.select = std::make_pair(x0, x1);
    } else {
      throw UsageError{"unknown option " + name};
    }
  }
  if (o.help || o.version) return o;
  if (positional.empty()) throw UsageError{"no WAV file given"};
  if (positional.size() > 1) throw UsageError{"one WAV file only"};
  if (o.output.empty()) throw UsageError{"no output file given (-o OUT.png)"};
  o.input = positional.front();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tessival-render: %s\n%s\n", e.what.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::printf("%s\n\n%s", kUsage, kHelp);
    return 0;
  }
  if (options.version) {
    std::printf("tessival-render %s\n", TESSIVAL_VERSION);
    return 0;
  }

  // A write past a file size limit fails with a reason instead of ending
  // the process, as does a write to a pipe whose reader has gone; a signal
  // that ends the process takes the scratch file of an unfinished write
  // with it.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  RemoveScratchFilesOnSignals();
  const bool toStandardOutput = options.output == "-";

  // An address-space limit (ulimit -v) too small for the run.
  const std::size_t pictureBytes = std::size_t(options.width) * std::size_t(options.height) * 4;
  if (!AddressSpaceFor(kHeadroom + 2 * pictureBytes)) {
    std::fprintf(stderr, "tessival-render: %s: Out of memory.\n", options.input.c_str());
    return 1;
  }

  // The file is checked as the viewer's loader checks it, with its texts.
  WavStream::Opened opened;
  try {
    opened = WavStream::Open(options.input);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tessival-render: %s: Out of memory.\n", options.input.c_str());
    return 1;
  }
  if (!opened.stream) {
    std::string message = opened.failure;
    if (opened.refusal) {
      message = CString(opened.refusal).ToUtf8();
      // A file that cannot be opened: the system's reason, as the viewer's
      // open command gives it.
      CFile file;
      CFileException error;
      if (options.input != "-" && !file.Open(CString::FromUtf8(options.input), CFile::modeRead, &error)) {
        const std::string reason = error.GetErrorMessage().ToUtf8();
        if (!reason.empty()) message += " (" + reason + ")";
      }
    }
    std::fprintf(stderr, "tessival-render: %s: %s\n", options.input.c_str(), message.c_str());
    return 1;
  }
  WavStream& stream = *opened.stream;
  if (options.info)
    std::fprintf(toStandardOutput ? stderr : stdout, "%s\n", LoadReport(stream.header(), stream.samples()).ToUtf8().c_str());

  // The view as the viewer has it after a load, with the traces fed from
  // the stream instead of a store.
  CDocument document;
  CTessivalView view;
  document.AddView(&view);
  StreamFeed feed(stream, stream.samples(), stream.header().numChannels);
  view.m_wavHeader = stream.header();
  view.m_traceFeed = &feed;

  // A file named by its path: its kept summaries draw the picture when
  // they are valid; otherwise the stream draws it and, where it reads every
  // sample, summarises them to be kept.
  const SummaryCache cache = options.noCache ? SummaryCache() : SummaryCache::ForUser();
  FileSource* const file = stream.file();
  FileStamp stamp;
  const bool keepable = !cache.IsOff() && file != nullptr && StampOf(file->fd(), stamp);
  KeptSummaries kept;
  std::optional<SummaryTap> tap;
  if (keepable && kept.Restore(cache, *file, stamp, stream.layout(), stream.samples())) {
    view.m_traceFeed = &kept.Feed();
  } else if (keepable) {
    tap.emplace(stream.layout(), stamp.size);
    feed.SetTap(&*tap);
  }

  view.m_zoomFactor = options.zoom;
  view.m_offsetX = options.offset;
  if (options.select) {
    view.m_bSelecting = TRUE;
    view.m_selStart.x = options.select->first;
    view.m_selEnd.x = options.select->second;
  }
  view.SetHeadlessClientSize(options.width, options.height);

  // Headless: no display and no Qt application. The view lays out and
  // draws in pixels of the --size client; the surface maps them to the
  // picture's pixels at the scale asked for.
  SetHeadlessScale(options.scale);

  // The paint pass into a memory surface of the client size, as a window's
  // paint gives it one, and the picture written straight from its pixels. A
  // picture the memory cannot hold ends here.
  std::string written = "not enough memory to draw " + std::to_string(std::llround(options.width * options.scale)) +
                        "x" + std::to_string(std::llround(options.height * options.scale)) + " pixels";
  try {
    CDC target;
    CBitmap picture;
    if (target.CreateCompatibleDC(nullptr) && picture.CreateCompatibleBitmap(&target, options.width, options.height)) {
      {
        ScopedSelect<CBitmap> selected(&target, &picture);
        view.OnDraw(&target);
      }
      // Text that found no font is left out of the picture; the picture
      // is still written.
      const std::string noFont = text::MissingFontReport();
      if (!noFont.empty()) std::fprintf(stderr, "tessival-render: %s: the picture is drawn without labels\n", noFont.c_str());
      const BitmapPixels pixels = PixelsOf(picture);
      written = WritePng(options.output, pixels.bits, pixels.width, pixels.height);
      if (!written.empty()) written = (toStandardOutput ? "standard output" : options.output) + ": " + written;
    }
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  if (!written.empty()) {
    std::fprintf(stderr, "tessival-render: %s\n", written.c_str());
    return 1;
  }
  if (tap) tap->Store(cache, *file, stamp, stream.layout(), options.input);
  return 0;
}
