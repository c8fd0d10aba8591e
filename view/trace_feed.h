#pragma once
// The traces as the paint pass draws them: per column, or vertex by vertex.
//
// A trace is planned from the viewport alone (which samples it reads, and
// where its columns split them); a feed then supplies what the plan asks
// for: each column's record (its extremes and its first and last samples)
// or, where the plan walks, the samples one by one. The drawing is the same
// whoever feeds it: the view's store (from its peak summaries and samples)
// or a stream that computes the records from the samples as they pass, so
// the picture does not depend on where the samples come from.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/paint_geometry.h"
#include "view/viewport.h"

class CDC;
class CPen;

// How a trace turns a sample value into a row: around the mono centre
// unclamped, or inside one of the stereo bands.
struct TraceRows {
  enum class Kind { Mono, Upper, Lower };
  paint::Layout g;
  Kind kind;

  int operator()(int s) const {
    switch (kind) {
      case Kind::Mono:
        return paint::SampleRow(g.c0, s, g.H);
      case Kind::Upper:
        return paint::UpperTraceRow(g, s);
      case Kind::Lower:
        break;
    }
    return paint::LowerTraceRow(g, s);
  }
  int Centre() const { return kind == Kind::Mono ? g.c0 : kind == Kind::Upper ? g.c1 : g.c2; }
  int Scale() const { return kind == Kind::Mono ? g.H : g.C; }
};

// A vertex of a trace: a sample's column and row. The samples just outside
// the view may map beyond the 32-bit range; their x is held as far as
// +-2^62 (a line that long shows the same pixels in any view).
struct TraceVertex {
  std::int64_t x;
  int y;
};

// The column of a sample whose mapped x (Viewport::MappedX) is q: q
// truncated, held within +-2^62.
std::int64_t FarColumn(double q);

// What a trace reads and how it is drawn.
//
// The trace runs through the samples first .. stop - 1, all on screen with
// x < W (the walk's samples of the visible range, and after them those the
// range leaves out up to the right edge), and reaches past the view at both
// ends: from lead, the sample before first when it lies left of the view,
// and to tail, the first sample at or right of x = W. Beyond those two no
// sample can set a pixel of the view. A trace with no sample on screen is
// the one segment from lead to tail, when the view lies between them.
struct TracePlan {
  enum class Kind {
    Nothing,  // nothing in the view
    Walk,     // every sample of [ReadFirst(), ReadStop()) a vertex
    Columns,  // one record per column of [first, stop), and lead and tail
  };
  Kind kind = Kind::Nothing;
  int first = 0;
  int stop = 0;
  int lead = -1;  // -1: none (the trace starts on screen, or the file does)
  int tail = -1;  // -1: none (the file ends before x = W)
  std::int64_t leadX = 0;
  std::int64_t tailX = 0;
  // Columns: column k holds samples [k ? ends[k - 1] : first, ends[k]) at
  // x = xs[k]; the last one ends at stop.
  std::vector<int> ends;
  std::vector<int> xs;

  // The samples the trace reads: lead .. tail.
  int ReadFirst() const { return lead >= 0 ? lead : first; }
  int ReadStop() const { return tail >= 0 ? tail + 1 : stop; }
};

// One column of a trace, as the drawing needs it. For the last column of a
// trace without a tail, lo and hi are the extremes of its samples before
// the trailing run of samples on the last sample's row, and body is false
// when there are none.
struct TraceColumn {
  int x;
  std::int16_t lo;
  std::int16_t hi;
  std::int16_t first;
  std::int16_t last;
  bool body;
};

// Draws the segment between two vertices as LineTo would, leaving `to`
// out. Where an end lies beyond the 32-bit range, the pixels in columns
// 0 .. W - 1 that the whole line sets (thin pen: each pixel k of the walk
// in raster.h), drawn as runs along the line. The current position ends
// on `to` (its x held within 32 bits).
void DrawTraceSegment(CDC* pDC, TraceVertex from, TraceVertex to, int W);

// The walk: every sample it is given is a vertex, the first a MoveTo,
// every later one a LineTo (DrawTraceSegment for the ends beyond 32 bits).
// Samples arrive in index order, in as many pieces as the feed likes;
// traces walked side by side each keep their own pen and position.
class TraceWalker {
 public:
  TraceWalker(CDC* dc, CPen* pen, const Viewport& vp, const TraceRows& rows, const TracePlan& plan) noexcept
      : m_dc(dc), m_pen(pen), m_vp(vp), m_rows(rows), m_W(vp.Width()), m_lead(plan.lead), m_tail(plan.tail),
        m_leadX(plan.leadX), m_tailX(plan.tailX) {}
  // Samples index .. index + n - 1, stride apart from p.
  void Take(int index, const std::int16_t* p, std::size_t n, std::size_t stride);
  // n zero samples from index on.
  void TakeZeros(int index, std::size_t n);

 private:
  CDC* m_dc;
  CPen* m_pen;
  Viewport m_vp;
  TraceRows m_rows;
  int m_W;
  int m_lead;
  int m_tail;
  std::int64_t m_leadX;
  std::int64_t m_tailX;
  bool m_first = true;
  TraceVertex m_last{0, 0};
};

// One trace's work for a feed.
struct TraceJob {
  int channel = 0;  // 0: mono or left, 1: right
  int samples = 0;  // the channel's length: the trace ends there
  TracePlan plan;
  TraceRows rows{};
  std::vector<TraceColumn> columns;  // filled for a Columns plan
  std::int16_t leadValue = 0;        // filled for a Columns plan with a lead
  std::int16_t tailValue = 0;        // and with a tail
  TraceWalker* walker = nullptr;     // fed for a Walk plan
};

// Where the traces' samples come from.
class TraceFeed {
 public:
  // All samples of the file, every channel (0: the view shows its prompt).
  virtual std::size_t Samples() const = 0;
  // Whether the feed gives column records for this channel; where it does
  // not, the trace is walked.
  virtual bool GivesColumns(int channel) const = 0;
  // Fills every job: the columns of a Columns plan, the walker of a Walk
  // plan with its samples in order.
  virtual void Fill(std::vector<TraceJob>& jobs) = 0;

 protected:
  ~TraceFeed() = default;
};

// The length of one channel of `samples` samples in `channels` channels:
// frame k holds positions 2k and 2k + 1 of a stereo file, so an odd count
// leaves its last sample to the left channel alone. Other layouts than mono
// and stereo have no channels to show.
constexpr std::size_t ChannelLength(unsigned channels, std::size_t samples, int channel) {
  if (channels == 1) return channel == 0 ? samples : 0;
  if (channels == 2) return channel == 0 ? samples - samples / 2 : samples / 2;
  return 0;
}

// The plan of one trace of a channel of `samples` samples whose walk over
// the visible range is [i0, stop), for the way the view asks for (walk
// always, columns wherever exact, or columns where they are also cheaper);
// see traces.cpp for why the columns are exact.
enum class TraceWay { Auto, Walk, Columns };
TracePlan PlanTrace(TraceWay way, int i0, int stop, int samples, const Viewport& vp, const TraceRows& rows,
                    bool columnsOffered);

// Draws a trace from its column records and its lead and tail values, as
// the walk would draw it.
void DrawTraceColumns(CDC* pDC, const TraceJob& job, int W);

// The sample values lo .. hi that share the row of v (rows are monotonic in
// the value wherever a plan gives columns, so they form one interval).
struct ValueSpan {
  std::int16_t lo;
  std::int16_t hi;
};
ValueSpan ValuesOnRow(const TraceRows& rows, std::int16_t v);

// The stream's side: builds one trace's column records from its samples as
// they pass, in index order from the plan's first to its stop. Memory: the
// records only.
class ColumnBuilder {
 public:
  ColumnBuilder(TraceJob& job);
  // Samples next .. next + n - 1 (next: where the last call ended), stride
  // apart from p.
  void Take(const std::int16_t* p, std::size_t n, std::size_t stride);
  // n zero samples.
  void TakeZeros(std::size_t n);
  // The index of the next sample the trace expects.
  int Next() const { return m_next; }

 private:
  struct Span {
    std::int16_t lo;
    std::int16_t hi;
  };
  // A piece inside the current column, with its extremes.
  void Piece(const std::int16_t* p, std::size_t n, std::size_t stride, Span e, std::int16_t firstValue,
             std::int16_t lastValue);
  void LastColumnPiece(const std::int16_t* p, std::size_t n, std::size_t stride, Span e, std::int16_t lastValue);
  void CloseColumn();

  TraceJob& m_job;
  int m_next;
  std::size_t m_column = 0;
  bool m_started = false;  // the current column has samples
  TraceColumn m_current{};
  // The last column: the extremes before the current run of samples on one
  // row, and that run's row and extremes.
  bool m_body = false;
  Span m_bodySpan{};
  bool m_run = false;
  int m_runRow = 0;
  Span m_runSpan{};
};
