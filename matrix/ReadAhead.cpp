// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The second thread of TextFile's reading: while the first thread reads a
// large matrix file from its start, the second reads the rows of its second
// half straight into the matrix, and the first takes them over when it gets
// there, provided the first half ended where the second thread predicted.
//
// The prediction. The second half starts at a line start S (right after an
// LF, a little past the middle). With L line breaks before S, counted by
// LineCounter's rule (so a lone CR counts as it does for the order), a file
// whose lines each hold n numbers has its value L * n first after S. The
// second thread counts the breaks before S itself, then reads the lines
// after S one by one and keeps only lines that are plainly fine: exactly n
// tokens that the quick conversions take (so each is the value ReadInteger
// gives), separators that hold no Ctrl-Z, and no line break but the LF (or
// CR LF) that ends the line. It stops at the first line that is anything
// else, at a failed or short read, at the last row, and when told to; line
// L + j went to row L + j.
//
// The take-over. When the first thread's next value would start at or past
// S, it stops the second thread and waits for it. It takes the rows over
// only when it has read exactly L * n values, the bytes from where it stands
// to S are separators, and (with the shape check) it counts L lines before S
// itself. Its reading then goes on right after the last line taken over, as
// if it had read those lines itself: every line held one row on its own
// line, so the shape check has nothing to note there, and whatever comes
// after (an error, the end, a short line) is read by the ordinary path with
// its ordinary positions. Otherwise the second thread's work is dropped and
// the first reads on over it.
//
// Where the second thread writes. Only into rows from L on, and never
// beside the first thread: the first announces how far its next read may
// write (`reach`), the second where it starts (`from`), each before looking
// at the other's (sequentially consistent, so at least one sees the other);
// a second thread that finds the first already there writes nothing, and a
// first thread that would write past `from` before S stops the second thread
// and waits for it first. Rows it wrote that the reading never reaches are
// zeroed by whoever reads the matrix (ReadMatrix gives their pages back).

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/HelperThread.h"
#include "matrix/BlockScan.h"
#include "matrix/NumberSyntax.h"
#include "matrix/TextFile.h"
#include "matrix/TextLoad.h"

namespace detcalc {

namespace {

// The first thread's share of the file. The second thread also counts the
// line breaks of the first share (five to ten times faster than reading its
// numbers), while the first counts lines for the shape check besides: the
// two come out about even a little past the middle.
constexpr double kFirstShare = 0.52;

// The buffer of the second thread is laid out as TextFile's (see
// TextRead.cpp): lead bytes before the data for the block scan, and the stop
// byte and slack after it for the quick conversions.
constexpr size_t kLead = 8;
constexpr size_t kSlack = 16;

}  // namespace

struct TextFile::ReadAhead {
  // Set before the thread starts, read-only afterwards.
  OsFiles* os = nullptr;
  int handle = -1;
  InstructionSet set = InstructionSet::Auto;
  int32_t* first = nullptr;
  size_t stride = 0;
  int64_t rows = 0;
  int64_t cols = 0;
  uint64_t target = 0;  // S is the byte after the first LF from here on
  uint64_t size = 0;    // of the file
  size_t chunk = 0;     // a multiple of grid
  size_t grid = 1;      // the first thread's reads: TextFile::readSize_
  // Its pages are touched by the second thread alone, and mapped apart
  // from the C library's heap, so that they go back to the system the
  // moment the reading ends instead of staying on the peak.
  struct Unmap {
    size_t bytes;
    void operator()(char* p) const { ::munmap(p, bytes); }
  };
  std::unique_ptr<char[], Unmap> buffer{nullptr, Unmap{0}};

  // S once the second thread has found it: kUnknown before, kNone when there
  // is none (no LF in a chunk from the target on, or a failed read).
  static constexpr uint64_t kUnknown = 0;
  static constexpr uint64_t kNone = UINT64_MAX;
  std::atomic<uint64_t> split{kUnknown};

  std::atomic<bool> stop{false};
  std::atomic<int64_t> from{-1};  // L * n once the second thread writes from there
  std::atomic<int64_t> reach{0};  // the first thread writes no value from here on

  // The second thread's results, read after it has been joined.
  int64_t before = -1;  // L, once counted
  int64_t lines = 0;    // lines taken, from line L on
  uint64_t stopAt = 0;  // where the first line not taken starts
  std::thread thread;

  // Once taken over: the values [from, end) still to be handed out.
  bool adopted = false;
  int64_t end = 0;

  char* Data() { return buffer.get() + kLead; }
  void Run();
  uint64_t FindSplit();
  bool CountLinesBefore(uint64_t s);
  void ReadLines(uint64_t s);
  bool ReadLine(const char* data, size_t got, size_t a, size_t b, int32_t* out) const;
  void Join(bool await) {
    if (!thread.joinable()) return;
    if (!await) stop.store(true, std::memory_order_relaxed);
    thread.join();
  }
};

void TextFile::ReadAheadEnd::operator()(ReadAhead* ahead) const {
  ahead->Join(false);
  delete ahead;
}

// Once taken over, the second thread's values have been waited for: they
// stay to be handed out, as the reading has gone on past them.
void TextFile::EndReadAhead() {
  if (ahead_ != nullptr && !ahead_->adopted) ahead_.reset();
}

void TextFile::ReadAhead::Run() {
  const uint64_t s = FindSplit();
  split.store(s, std::memory_order_release);
  split.notify_all();
  if (s == kNone || !CountLinesBefore(s) || before >= rows) return;
  const int64_t start = before * cols;
  from.store(start, std::memory_order_seq_cst);
  if (reach.load(std::memory_order_seq_cst) > start) return;  // the first thread is there already
  ReadLines(s);
}

uint64_t TextFile::ReadAhead::FindSplit() {
  size_t got = 0;
  if (os->ReadAt(handle, target, Data(), chunk, got) != kOk || got == 0) return kNone;
  const auto* lf = static_cast<const char*>(std::memchr(Data(), '\n', got));
  if (lf == nullptr) return kNone;
  const uint64_t s = target + static_cast<uint64_t>(lf - Data()) + 1;
  return s < size ? s : kNone;
}

bool TextFile::ReadAhead::CountLinesBefore(uint64_t s) {
  LineCounter counter;
  for (uint64_t at = 0; at < s;) {
    if (stop.load(std::memory_order_relaxed)) return false;
    size_t got = 0;
    const auto want = static_cast<size_t>(std::min<uint64_t>(chunk, s - at));
    if (os->ReadAt(handle, at, Data(), want, got) != kOk || got == 0) return false;
    counter.Feed(Data(), got);
    at += got;
  }
  before = counter.NextLine() - 1;
  return true;
}

// The reads keep to the first thread's grid of fills (multiples of `grid`),
// so that every byte range the first thread reads after a take-over is one
// it would have read alone: a read that fails fails at the same place.
void TextFile::ReadAhead::ReadLines(uint64_t s) {
  char* const data = Data();
  uint64_t lineStart = s;
  stopAt = s;
  for (int64_t row = before; row < rows;) {
    const uint64_t at = lineStart - lineStart % grid;  // of data[0]
    size_t got = 0;
    if (os->ReadAt(handle, at, data, chunk, got) != kOk) return;
    size_t a = static_cast<size_t>(lineStart - at);  // the start of the next line
    if (got <= a) return;
    data[got] = kEndOfInputByte;
    std::memset(data + got + 1, 0, kSlack);  // looked at, never used
    data[-1] = '\n';  // a line at data[0] starts after a separator, as the block scan wants
    const size_t begun = a;
    while (row < rows) {
      const auto* lf = static_cast<const char*>(std::memchr(data + a, '\n', got - a));
      if (lf == nullptr) break;
      const auto b = static_cast<size_t>(lf - data);
      if (!ReadLine(data, got, a, b, first + static_cast<size_t>(row) * stride)) return;
      a = b + 1;
      ++row;
      ++lines;
      stopAt = at + a;
      if (stop.load(std::memory_order_relaxed)) return;
    }
    if (a == begun) return;  // a line longer than a chunk, or the last one without an LF
    lineStart = at + a;
  }
}

// The line [a, b) of the chunk (b: its LF) into `out`, when it is plainly
// fine (see the top of the file); what it writes otherwise means nothing.
bool TextFile::ReadAhead::ReadLine(const char* data, size_t got, size_t a, size_t b, int32_t* out) const {
  // A CR but the one of a CR LF is a line break of its own.
  const auto* cr = static_cast<const char*>(std::memchr(data + a, '\r', b - a));
  if (cr != nullptr && cr != data + b - 1) return false;
  const auto n = static_cast<size_t>(cols);
  size_t pos = a;
  size_t k = 0;
  while (k < n) {
    // The scan looks no further than n - k values and the chunk: tokens of
    // the next line it may take end past b, which refuses the line below.
    k += ScanPlainRun(set, data, got, pos, out + k, n - k);
    if (k == n) break;
    const char* const p = SkipQuickSeparators(data + pos);
    if (p >= data + b) return false;  // fewer than n numbers, or a Ctrl-Z
    const char* const after = ReadQuickDecimal(p, data + got, out[k]);
    if (after == nullptr) return false;
    ++k;
    pos = static_cast<size_t>(after - data);
  }
  // Nothing but separators (no Ctrl-Z) up to the LF.
  return pos <= b && SkipQuickSeparators(data + pos) > data + b;
}

void TextFile::ReadAheadInto(int32_t* first, size_t stride, size_t rows, size_t cols) {
  EndReadAhead();
  const ReadAheadOptions& o = aheadOptions_;
  if (o.threads == 1) return;
  // Only a file just opened: the prediction counts lines and values from its
  // start.
  if (mode_ != FileMode::Input || wide_ != nullptr || first == nullptr || rows < 2 || cols == 0 ||
      base_ != 0 || pos_ != 0 || len_ != 0 || valuesRead_ != 0 || ended_ || readError_ != kOk)
    return;
  FileIdentity id;
  if (os_->Identify(handle_, id) != kOk || !id.known || id.size <= 0 ||
      static_cast<uint64_t>(id.size) < o.minBytes)
    return;
  // A second thread that finds no core of its own only slows the first.
  if (o.threads == 0 && !SpareCore()) return;
  const auto size = static_cast<uint64_t>(id.size);

  // Without memory for the second thread's buffer, the first reads alone.
  std::unique_ptr<ReadAhead, ReadAheadEnd> a(new (std::nothrow) ReadAhead);
  if (a == nullptr) return;
  a->os = os_;
  a->handle = handle_;
  a->set = scanSet_;
  a->first = first;
  a->stride = stride;
  a->rows = static_cast<int64_t>(rows);
  a->cols = static_cast<int64_t>(cols);
  a->grid = readSize_;
  // Twice the mean line, so that the buffer adds little to the peak while
  // the lines still fit; at most the option's chunk, in whole fills.
  const auto twoLines = static_cast<size_t>(std::min<uint64_t>(2 * (size / rows + 1), o.chunk));
  a->chunk = (std::max(twoLines, readSize_) + readSize_ - 1) / readSize_ * readSize_;
  const size_t bytes = kLead + a->chunk + 1 + kSlack;
  void* const mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  a->buffer = std::unique_ptr<char[], ReadAhead::Unmap>(static_cast<char*>(mapped), ReadAhead::Unmap{bytes});
  std::memset(a->buffer.get(), '\n', kLead);  // the lead bytes the block scan looks at
  a->size = size;
  // The second half starts after the first LF from kFirstShare on, which
  // the second thread looks for.
  a->target = static_cast<uint64_t>(static_cast<double>(size) * kFirstShare);
  try {
    ReadAhead* const job = a.get();
    a->thread = std::thread([job] { job->Run(); });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the first reads alone
  }
  ahead_ = std::move(a);
}

void TextFile::MeetReadAhead(size_t count) {
  ReadAhead& a = *ahead_;
  if (a.adopted) return;
  // Where the next value starts, as far as this fill shows.
  const uint64_t at =
      base_ + (len_ != 0 ? static_cast<size_t>(SkipQuickSeparators(Data() + pos_) - Data()) : pos_);
  if (aheadOptions_.await) a.split.wait(ReadAhead::kUnknown, std::memory_order_acquire);
  uint64_t split = a.split.load(std::memory_order_acquire);
  if (split == ReadAhead::kUnknown) split = ReadAhead::kNone;  // not found yet: far ahead
  if (at < split) {
    a.reach.store(valuesRead_ + static_cast<int64_t>(count), std::memory_order_seq_cst);
    const int64_t from = a.from.load(std::memory_order_seq_cst);
    if (from < 0 || valuesRead_ + static_cast<int64_t>(count) <= from) return;
  }
  a.Join(aheadOptions_.await);
  const int64_t n = a.cols;
  split = a.split.load(std::memory_order_acquire);  // known once joined
  bool take = a.lines > 0 && a.before >= 0 && valuesRead_ == a.before * n && split != ReadAhead::kNone &&
              at >= split && base_ + pos_ <= split && split <= base_ + len_ && mode_ == FileMode::Input &&
              wide_ == nullptr && readError_ == kOk && !ended_;
  if (take && shape_.on) {
    // The shape check has counted the lines up to where it stands; those up
    // to S must be L, as the second thread counted them.
    const auto inFill = static_cast<size_t>(split - base_);
    take = !shape_.done && shape_.order == n && shape_.values == valuesRead_ && shape_.counted <= inFill &&
           LineAt(inFill) == a.before;
  }
  if (!take) {
    ahead_.reset();
    return;
  }
  if (shape_.on) {
    shape_.lines.FeedLines(a.lines, a.stopAt - split);
    shape_.counted = 0;
  }
  // Reading goes on at the LF that ends the last line taken over, where it
  // would stand after that line's last value (so InputEnded is false, as it
  // would be), in the fill that holds it, as reading alone would have filled.
  // The LF is counted already.
  const uint64_t lf = a.stopAt - 1;
  base_ = lf - lf % readSize_;
  pos_ = len_ = 0;
  positioned_ = true;
  a.adopted = true;
  a.end = valuesRead_ + a.lines * n;
  if (Fill()) {
    pos_ = std::min(static_cast<size_t>(lf - base_), len_);
    shape_.counted = std::min(pos_ + 1, len_);
  }
}

size_t TextFile::TakeReadAhead(int32_t* out, size_t count) {
  ReadAhead& a = *ahead_;
  if (!a.adopted) return 0;
  const int64_t n = a.cols;
  size_t k = 0;
  while (k < count && valuesRead_ < a.end) {
    const int64_t row = valuesRead_ / n;
    const int64_t col = valuesRead_ % n;
    const auto piece = static_cast<size_t>(
        std::min<int64_t>({static_cast<int64_t>(count - k), n - col, a.end - valuesRead_}));
    const int32_t* const from = a.first + static_cast<size_t>(row) * a.stride + static_cast<size_t>(col);
    if (out + k != from) std::memmove(out + k, from, piece * sizeof(int32_t));
    k += piece;
    valuesRead_ += static_cast<int64_t>(piece);
    valuesAhead_ += static_cast<int64_t>(piece);
    ShapeCheck& s = shape_;
    if (s.on && !s.done) {
      // Each row stood on its own line: nothing to note, as ReadChecked finds.
      s.values += static_cast<int64_t>(piece);
      s.lastLine = (s.values - 1) / n;
      if (s.values == n * n) {
        FinishShape(true);
      } else if (s.values % n == 0 && s.onRows) {
        s.onRows(s.values / n);
      }
    }
  }
  if (valuesRead_ >= a.end) ahead_.reset();
  return k;
}

}  // namespace detcalc
