// Helper of bench/launch-to-waveform.sh and bench/slow-disk-open.sh: the
// wall time from starting the viewer to its waveform on screen, read back
// from the X server.
//
//   launch-probe [--runs N] [--idle SECONDS] [--timeout SECONDS] [--snapshot OUT.ppm]
//                [--columns N] [--no-warmup] [--stages] [--full] COMMAND [ARGS...]
//
// Runs the command once untimed (so that its files are in the page cache;
// --no-warmup leaves that run out, for a file that must stay evicted),
// then N times timed (default 5), each after SECONDS of sleep (default 0:
// back to back), and prints each time and their median.
// A run's clock starts just before the command is spawned and stops when a
// read-back of the screen shows the trace: every ~2 ms the probe grabs the
// area of the command's largest top-level window (found by _NET_WM_PID) from
// the root window, so what it sees is what is on screen, message boxes
// included. The time is that of the grab's reply: at most one poll late.
// The window is looked for again only when the X server reports top-level
// windows mapped, moved or gone, so the probe costs little while the
// command starts.
//
// The trace is told from everything else by colour and shape: pixels of
// exactly one of the trace colours (view/paint_objects.h: the left and right
// channel; view/traces.cpp: a mono file) in vertical runs of at least
// kMinRun pixels, in at least 200 distinct columns (--columns sets the
// count). The channel captions share the trace colours but cover a few
// dozen columns; the empty view's prompt and the load message box have none
// of these colours. A count as low as 16 counts a waveform that is still
// being drawn: the captions' anti-aliased letters have a column or two of
// such runs each (one in the Xvfb screens measured), far below it.
//
// With --stages a run times what the user sees in turn, each at its first
// sighting, and ends when all are seen:
// - window: the command's first top-level window mapped (viewable);
// - trace: the trace on screen, as above;
// - box: a second top-level window of the command mapped, smaller than the
//   largest (the message box that comes when a load is complete);
// - full (with --full): the trace at both ends of the largest window, in
//   at least half the columns of its left twentieth and of its right
//   twentieth (the whole width drawn); once the trace is seen, only those
//   two strips are read back, every 10 ms rather than 2 ms.
// Each run prints one line with the stages' times, and the last line gives
// each stage's median. The snapshot is then the first read-back that shows
// the trace.
//
// After each run the command gets SIGTERM, and SIGKILL if it is still there
// 2 seconds later. The window manager is not needed (nor wanted): the probe
// runs under a bare Xvfb with a 24-bit screen.
//
// Exit status: 0 measured; 1 the display could not be opened, the command
// could not be started, exited before the trace showed or did not show it
// within the timeout (default 60 s); 2 bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
  unsigned r, g, b;
};
constexpr Rgb kTraceColours[] = {{200, 0, 0}, {0, 0, 200}, {0, 100, 200}};
constexpr int kMinRun = 3;
constexpr int kDefaultColumns = 200;
// The strips at the window's two ends that "full" looks at: a twentieth of
// its width each, the trace in at least half their columns.
constexpr int kEndFraction = 20;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr auto kFullPollInterval = std::chrono::milliseconds(10);
constexpr auto kTermGrace = std::chrono::seconds(2);

// X errors (a window that went away between two requests) are expected
// while the command starts and stops; they only make that request fail.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Options {
  int runs = 5;
  double idleSeconds = 0;
  double timeoutSeconds = 60;
  std::string snapshot;
  int columns = kDefaultColumns;
  bool warmup = true;
  bool stages = false;
  bool full = false;
  char** command = nullptr;
};

// The times of one run in milliseconds from spawn; negative: not seen.
struct Stages {
  double window = -1;
  double trace = -1;
  double box = -1;
  double full = -1;
};

int Usage() {
  std::fprintf(stderr,
               "usage: launch-probe [--runs N] [--idle SECONDS] [--timeout SECONDS] [--snapshot OUT.ppm]\n"
               "                    [--columns N] [--no-warmup] [--stages] [--full] COMMAND [ARGS...]\n");
  return 2;
}

class ScreenReader {
 public:
  explicit ScreenReader(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
    // Top-level windows coming, going, moving: the only times the window
    // needs looking for again.
    XSelectInput(display_, root_, SubstructureNotifyMask);
  }

  // True when a top-level window was mapped, unmapped, moved, resized or
  // destroyed since the last call. Reads only what has already arrived.
  bool TopLevelsChanged() {
    bool changed = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify || event.type == UnmapNotify || event.type == ConfigureNotify ||
          event.type == DestroyNotify || event.type == ReparentNotify)
        changed = true;
    }
    return changed;
  }

  // The command's viewable top-level windows: how many, the largest (in
  // root coordinates) and whether one of the others is smaller than it.
  struct TopLevels {
    int count = 0;
    XRectangle largest{};
    bool smallerToo = false;
  };
  TopLevels Survey(pid_t pid) {
    TopLevels found;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return found;
    long best = 0;
    long smallest = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      if (WindowPid(children[i]) != pid) continue;
      const int x0 = std::max(attributes.x, 0);
      const int y0 = std::max(attributes.y, 0);
      const int x1 = std::min(attributes.x + attributes.width, width_);
      const int y1 = std::min(attributes.y + attributes.height, height_);
      if (x1 <= x0 || y1 <= y0) continue;
      const long size = static_cast<long>(x1 - x0) * (y1 - y0);
      ++found.count;
      if (smallest == 0 || size < smallest) smallest = size;
      if (size <= best) continue;
      best = size;
      found.largest = {static_cast<short>(x0), static_cast<short>(y0), static_cast<unsigned short>(x1 - x0),
                       static_cast<unsigned short>(y1 - y0)};
    }
    if (children != nullptr) XFree(children);
    found.smallerToo = found.count >= 2 && smallest < best;
    return found;
  }

  // The command's largest viewable top-level window, in root coordinates;
  // false while it has none.
  bool FindWindow(pid_t pid, XRectangle& area) {
    const TopLevels found = Survey(pid);
    if (found.count == 0) return false;
    area = found.largest;
    return true;
  }

  // What the screen shows in the area, or null.
  XImage* Grab(const XRectangle& area) {
    return XGetImage(display_, root_, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
  }

  // True when the screen has 8 bits of red, green and blue in its pixels.
  bool IsTrueColour24() const {
    const Visual* v = DefaultVisual(display_, DefaultScreen(display_));
    return v->red_mask == 0xFF0000 && v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF;
  }

 private:
  long WindowPid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      if (type == XA_CARDINAL && format == 32 && items == 1) pid = *reinterpret_cast<long*>(data);
      XFree(data);
    }
    return pid;
  }

  Display* display_;
  Window root_;
  Atom pidAtom_;
  int width_;
  int height_;
};

bool IsTraceColour(unsigned long pixel) {
  const unsigned r = (pixel >> 16) & 0xFF;
  const unsigned g = (pixel >> 8) & 0xFF;
  const unsigned b = pixel & 0xFF;
  for (const Rgb& c : kTraceColours)
    if (r == c.r && g == c.g && b == c.b) return true;
  return false;
}

// The columns of the image that hold a vertical run of at least kMinRun
// trace-coloured pixels (1 in each such column).
std::vector<char> TraceColumns(const XImage* image) {
  const int w = image->width;
  const int h = image->height;
  std::vector<int> run(static_cast<std::size_t>(w), 0);
  std::vector<char> hit(static_cast<std::size_t>(w), 0);
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
    for (int x = 0; x < w; ++x) {
      const unsigned long pixel = direct ? row[x] : XGetPixel(const_cast<XImage*>(image), x, y);
      if (!IsTraceColour(pixel)) {
        run[x] = 0;
      } else if (++run[x] >= kMinRun) {
        hit[x] = 1;
      }
    }
  }
  return hit;
}

int Count(const std::vector<char>& hit, std::size_t from, std::size_t to) {
  return static_cast<int>(std::count(hit.begin() + static_cast<std::ptrdiff_t>(from),
                                     hit.begin() + static_cast<std::ptrdiff_t>(to), 1));
}

// The two end strips of a window of this area.
struct EndStrips {
  XRectangle left{};
  XRectangle right{};
};
EndStrips EndsOf(const XRectangle& area) {
  const auto width = static_cast<unsigned short>(std::max(area.width / kEndFraction, 1));
  EndStrips ends;
  ends.left = {area.x, area.y, width, area.height};
  ends.right = {static_cast<short>(area.x + area.width - width), area.y, width, area.height};
  return ends;
}

// True when the trace fills at least half of a strip's columns.
bool StripFilled(const std::vector<char>& hit, std::size_t from, std::size_t width) {
  return 2 * Count(hit, from, from + width) >= static_cast<int>(width);
}

// Writes the image as a binary PPM.
bool WritePpm(const std::string& path, const XImage* image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", image->width, image->height);
  std::vector<unsigned char> row(static_cast<std::size_t>(image->width) * 3);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(const_cast<XImage*>(image), x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(p);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  const bool flushed = std::fflush(file) == 0;
  return std::fclose(file) == 0 && flushed;
}

// SIGTERM, then SIGKILL after the grace period; reaps the command.
void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kTermGrace;
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// One run: the milliseconds from spawn to the trace on screen, or a
// negative value after a message on standard error.
// Starts the command with its output discarded and sets the start time
// (just before the spawn); 0 after a message on standard error.
pid_t Spawn(const Options& options, Clock::time_point& start) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  start = Clock::now();
  pid_t pid = 0;
  const int spawnError = posix_spawnp(&pid, options.command[0], &actions, nullptr, options.command, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    std::fprintf(stderr, "launch-probe: cannot run %s: %s\n", options.command[0], std::strerror(spawnError));
    return 0;
  }
  return pid;
}

// True (after a message) when the command has exited.
bool Exited(pid_t pid, const Options& options) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "launch-probe: %s exited (status %d) before its waveform showed\n", options.command[0], code);
  return true;
}

Clock::time_point Deadline(Clock::time_point start, const Options& options) {
  return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeoutSeconds));
}

// Sleeps until the next poll, one interval after the last.
void WaitForPoll(Clock::time_point& next, Clock::duration interval) {
  next += interval;
  const auto now = Clock::now();
  if (next > now) std::this_thread::sleep_until(next);
  else next = now;
}

double RunOnce(ScreenReader& screen, const Options& options, bool keepSnapshot) {
  Clock::time_point start;
  const pid_t pid = Spawn(options, start);
  if (pid == 0) return -1;
  const auto deadline = Deadline(start, options);
  auto next = start;
  XRectangle area{};
  bool found = false;
  bool look = true;
  while (true) {
    if (Exited(pid, options)) return -1;
    if (screen.TopLevelsChanged()) look = true;
    if (look) {
      found = screen.FindWindow(pid, area);
      look = false;
    }
    if (found) {
      XImage* image = screen.Grab(area);
      const auto seen = Clock::now();
      if (image != nullptr) {
        const std::vector<char> hit = TraceColumns(image);
        const bool shown = Count(hit, 0, hit.size()) >= options.columns;
        if (shown && keepSnapshot && !WritePpm(options.snapshot, image))
          std::fprintf(stderr, "launch-probe: cannot write %s\n", options.snapshot.c_str());
        XDestroyImage(image);
        if (shown) {
          Stop(pid);
          return std::chrono::duration<double, std::milli>(seen - start).count();
        }
      }
    }
    if (Clock::now() > deadline) {
      Stop(pid);
      std::fprintf(stderr, "launch-probe: no waveform on screen within %g s\n", options.timeoutSeconds);
      return -1;
    }
    WaitForPoll(next, kPollInterval);
  }
}

// One run with --stages: the times of what was seen, or false after a
// message on standard error.
bool RunStages(ScreenReader& screen, const Options& options, bool keepSnapshot, Stages& seen) {
  seen = Stages{};
  Clock::time_point start;
  const pid_t pid = Spawn(options, start);
  if (pid == 0) return false;
  const auto since = [&start](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
  const auto deadline = Deadline(start, options);
  auto next = start;
  ScreenReader::TopLevels windows;
  bool look = true;
  while (true) {
    if (Exited(pid, options)) return false;
    if (screen.TopLevelsChanged()) look = true;
    if (look) {
      windows = screen.Survey(pid);
      look = false;
      const auto now = Clock::now();
      if (seen.window < 0 && windows.count > 0) seen.window = since(now);
      if (seen.box < 0 && windows.smallerToo) seen.box = since(now);
    }
    if (windows.count > 0 && seen.trace < 0) {
      // The whole window, until the trace shows.
      XImage* image = screen.Grab(windows.largest);
      const auto now = Clock::now();
      if (image != nullptr) {
        const std::vector<char> hit = TraceColumns(image);
        if (Count(hit, 0, hit.size()) >= options.columns) {
          seen.trace = since(now);
          if (keepSnapshot && !WritePpm(options.snapshot, image))
            std::fprintf(stderr, "launch-probe: cannot write %s\n", options.snapshot.c_str());
          const EndStrips ends = EndsOf(windows.largest);
          if (options.full && StripFilled(hit, 0, ends.left.width) &&
              StripFilled(hit, hit.size() - ends.right.width, ends.right.width))
            seen.full = seen.trace;
        }
        XDestroyImage(image);
      }
    } else if (windows.count > 0 && options.full && seen.full < 0) {
      // Then only the two ends, until both are drawn.
      const EndStrips ends = EndsOf(windows.largest);
      XImage* left = screen.Grab(ends.left);
      XImage* right = left != nullptr ? screen.Grab(ends.right) : nullptr;
      const auto now = Clock::now();
      if (right != nullptr && StripFilled(TraceColumns(left), 0, ends.left.width) &&
          StripFilled(TraceColumns(right), 0, ends.right.width))
        seen.full = since(now);
      if (left != nullptr) XDestroyImage(left);
      if (right != nullptr) XDestroyImage(right);
    }
    if (seen.window >= 0 && seen.trace >= 0 && seen.box >= 0 && (!options.full || seen.full >= 0)) {
      Stop(pid);
      return true;
    }
    if (Clock::now() > deadline) {
      Stop(pid);
      std::fprintf(stderr, "launch-probe: within %g s: window %s, trace %s, box %s%s\n", options.timeoutSeconds,
                   seen.window >= 0 ? "seen" : "not seen", seen.trace >= 0 ? "seen" : "not seen",
                   seen.box >= 0 ? "seen" : "not seen",
                   options.full ? (seen.full >= 0 ? ", full seen" : ", full not seen") : "");
      return false;
    }
    WaitForPoll(next, seen.trace < 0 ? kPollInterval : kFullPollInterval);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--no-warmup" || arg == "--stages" || arg == "--full") {
      if (arg == "--no-warmup") o.warmup = false;
      if (arg == "--stages") o.stages = true;
      if (arg == "--full") o.full = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--runs") {
      const long runs = std::strtol(value, &end, 10);
      if (*value == '\0' || *end != '\0' || runs < 1 || runs > 1000) return false;
      o.runs = static_cast<int>(runs);
    } else if (arg == "--idle") {
      const double t = std::strtod(value, &end);
      if (*value == '\0' || *end != '\0' || !(t >= 0) || t > 3600) return false;
      o.idleSeconds = t;
    } else if (arg == "--timeout") {
      const double t = std::strtod(value, &end);
      if (*value == '\0' || *end != '\0' || !(t > 0)) return false;
      o.timeoutSeconds = t;
    } else if (arg == "--snapshot") {
      o.snapshot = value;
    } else if (arg == "--columns") {
      const long columns = std::strtol(value, &end, 10);
      if (*value == '\0' || *end != '\0' || columns < 1 || columns > 100000) return false;
      o.columns = static_cast<int>(columns);
    } else {
      return false;
    }
  }
  if (i >= argc || (o.full && !o.stages)) return false;
  o.command = argv + i;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return Usage();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "launch-probe: cannot open the display (run it under xvfb-run)\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  ScreenReader screen(display);
  if (!screen.IsTrueColour24()) {
    std::fprintf(stderr, "launch-probe: the screen is not 24-bit true colour (xvfb-run -s '-screen 0 1280x800x24')\n");
    return 1;
  }
  std::vector<double> times;
  std::vector<Stages> runs;
  for (int r = options.warmup ? -1 : 0; r < options.runs; ++r) {
    const bool last = r == options.runs - 1;
    const bool keepSnapshot = last && !options.snapshot.empty();
    // The idle time is slept before the run's clock starts; the untimed
    // run goes first without it.
    if (r >= 0 && options.idleSeconds > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(options.idleSeconds));
    if (options.stages) {
      Stages seen;
      if (!RunStages(screen, options, keepSnapshot, seen)) return 1;
      if (r < 0) continue;  // the untimed run
      runs.push_back(seen);
      std::printf("run %d: window %.1f ms, trace %.1f ms, box %.1f ms", r + 1, seen.window, seen.trace, seen.box);
      if (options.full) std::printf(", full %.1f ms", seen.full);
      std::printf("\n");
      std::fflush(stdout);
      continue;
    }
    const double ms = RunOnce(screen, options, keepSnapshot);
    if (ms < 0) return 1;
    if (r < 0) continue;  // the untimed run
    times.push_back(ms);
    std::printf("run %d: %.1f ms\n", r + 1, ms);
    std::fflush(stdout);
  }
  if (options.stages) {
    const auto median = [&runs](double Stages::*stage) {
      std::vector<double> v;
      for (const Stages& s : runs) v.push_back(s.*stage);
      return Median(v);
    };
    std::printf("median of %d: window %.1f ms, trace %.1f ms, box %.1f ms", options.runs, median(&Stages::window),
                median(&Stages::trace), median(&Stages::box));
    if (options.full) std::printf(", full %.1f ms", median(&Stages::full));
    std::printf("\n");
  } else {
    std::printf("median of %d: %.1f ms\n", options.runs, Median(times));
  }
  XCloseDisplay(display);
  return 0;
}
