// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli/Cli.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/StdStreams.h"
#include "exact/ExactTypes.h"
#include "lib/ExactValue.h"
#include "matrix/Commands.h"
#include "matrix/HeadlessView.h"
#include "matrix/MatrixState.h"
#include "matrix/OsFiles.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"
#include "matrix/TextLoad.h"
#include "matrix/Version.h"

namespace detcalc {

namespace {

constexpr const char* kProgram = "detcalc-cli";
// The operand that names standard input, and how it is shown.
constexpr std::string_view kStdinOperand = "-";

// Put under OutputFile by --no-output: creating, writing, cutting back and
// closing "output.txt" all succeed without touching any file, so the commands
// run unchanged and the folder is left as it was.
class NoOutputFiles final : public OsFiles {
 public:
  ResultCode OpenRead(const std::string&, int&) override { return kAccessDenied; }
  ResultCode Create(const std::string&, int& handle) override {
    handle = -1;
    return kOk;
  }
  ResultCode Read(int, char*, size_t, size_t& got) override {
    got = 0;
    return kOk;
  }
  ResultCode Write(int, const char*, size_t) override { return kOk; }
  ResultCode Truncate(int) override { return kOk; }
  ResultCode Close(int) override { return kOk; }
};

struct Options {
  bool exact = false;
  bool wide = false;
  bool noOutput = false;
  bool replay = false;
  bool strict = false;
  std::vector<std::string> files;
};

void PrintHelp(std::ostream& out) {
  out << "Usage: " << kProgram << " [OPTION]... [--] FILE...\n"
      << "       " << kProgram << " [--no-output] [--strict] --replay\n"
      << "       " << kProgram << " --help | --version\n"
      << "\n"
      << "Computes the determinant of the square integer matrix in each FILE, in\n"
      << "32-bit integer arithmetic that wraps around, and prints it in decimal.\n"
      << "FILE - is standard input; it, and a FILE that is a pipe such as\n"
      << "<(COMMAND), is first copied to a temporary file in TMPDIR. With more than\n"
      << "one FILE each line of output starts with the file's name and \": \"; every\n"
      << "FILE is processed, and the errors name the file they belong to:\n"
      << "  " << kProgram << ": FILE: MESSAGE\n"
      << "Options may come anywhere before --; a FILE whose name starts with -\n"
      << "goes after -- or as ./NAME.\n"
      << "\n"
      << "The order n is the number of lines in FILE; the first n*n numbers, in any\n"
      << "layout, fill the matrix row by row. Numbers are decimal (-2147483648 to\n"
      << "2147483647) or hexadecimal with a $, x, X, 0x or 0X prefix (up to 8\n"
      << "digits, a 32-bit pattern); missing numbers count as 0. A FILE that is not\n"
      << "n lines of n numbers gets a warning on standard error:\n"
      << "  " << kProgram << ": FILE: warning: WHAT\n"
      << "Like the window, each Open creates output.txt in the current folder\n"
      << "(emptying it), and a successful run writes the result there.\n"
      << "\n"
      << "  --exact      read each FILE the same way, but print the exact\n"
      << "               determinant, an integer of any size that never wraps\n"
      << "               (output.txt still gets the 32-bit result)\n"
      << "  --wide       with --exact: decimal numbers of any size, in the same\n"
      << "               layout (output.txt gets the 32-bit result of their\n"
      << "               values modulo 2^32); without it a number past 32 bits\n"
      << "               is \"Invalid numeric input.\"\n"
      << "  --no-output  leave output.txt alone: never create, empty or write it\n"
      << "  --strict     a FILE that is not n lines of n numbers (numbers after\n"
      << "               the n*n-th included) is an error instead of a warning\n"
      << "  --replay     read commands from standard input, one a line, and answer\n"
      << "               each on one line:\n"
      << "                 open PATH   Open, choosing PATH       -> ok ORDER\n"
      << "                 cancel      Open, dialog cancelled    -> ok ORDER\n"
      << "                 execute     Execute                   -> ok RESULT\n"
      << "                 label       show the result label     -> label TEXT\n"
      << "               a failed command answers: error MESSAGE\n"
      << "  --           end of options: every later argument is a FILE\n"
      << "  -h, --help   show this help\n"
      << "  --version    show the version and the licence\n"
      << "\n"
      << "Runs in parallel share the one output.txt of their folder, and all but\n"
      << "one of them fail on it; give each --no-output and take the results from\n"
      << "standard output:\n"
      << "  $ printf '%s\\0' *.txt | xargs -0 -P 4 -n 16 " << kProgram << " --no-output\n"
      << "  $ find . -name '*.txt' -exec " << kProgram << " --no-output {} +\n"
      << "\n"
      << "Exit status: 0 success, 1 something failed, 2 bad usage.\n";
}

void PrintVersion(std::ostream& out) { out << VersionNotice(kProgram); }


// The reason standard input could not be read, from what its buffer threw.
std::string ReadFailureText(const std::exception& e) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&e);
      system != nullptr && system->code().category() == std::generic_category()) {
    return ErrorDisplayText(SystemErrorText(system->code().value()));
  }
  return ErrorDisplayText(e);
}

// Returned by the runs when standard output failed; RunCli reports it.
constexpr int kOutputLost = -1;

// Writes `text` to `out` at once and tells whether it arrived; the errno of
// the first failure is kept in `lostErrno`.
bool Emit(std::ostream& out, const std::string& text, int& lostErrno) {
  if (!out) return false;
  errno = 0;
  out << text;
  out.flush();
  if (!out) lostErrno = errno;
  return static_cast<bool>(out);
}

// The least order whose matrix would not fit in `available` bytes: a file of
// that many lines is refused at Open, whatever it holds.
int64_t FirstOrderBeyond(uint64_t available, bool keepValues) {
  int64_t fits = 0;
  int64_t beyond = int64_t{1} << 25;  // ExecuteMemoryBytes says: beyond any machine
  while (beyond - fits > 1) {
    const int64_t mid = fits + (beyond - fits) / 2;
    (ExecuteMemoryBytes(mid, keepValues) <= available ? fits : beyond) = mid;
  }
  return beyond;
}

// Standard input copied into a private temporary file, since the commands
// open their files by name and take regular files only. The file never has a
// name in its folder (O_TMPFILE, or created and unlinked at once), so no
// signal or crash can leave it behind; the commands reach it through
// /proc/self/fd. Only where /proc cannot reopen it does it keep its name
// until this goes out of scope.
class StdinCopy {
 public:
  StdinCopy() = default;
  StdinCopy(const StdinCopy&) = delete;
  StdinCopy& operator=(const StdinCopy&) = delete;
  ~StdinCopy() {
    if (!named_.empty()) ::unlink(named_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }

  const std::string& Path() const { return path_; }

  // Copies all of `in`, but stops with "Out of memory." as soon as the copy
  // has more lines than any matrix that fits in `available` bytes could have,
  // or, where the copy itself takes memory (TMPDIR on a tmpfs or ramfs), is
  // larger than that memory. On a disk the copy's pages are cache the system
  // writes out and takes back, so there only the lines count. On failure
  // returns the reason as the user sees it.
  std::optional<std::string> Fill(std::istream& in, uint64_t available, bool keepValues) {
    const char* tmpdir = std::getenv("TMPDIR");
    folder_ = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
    if (const auto failure = Create()) return failure;
    const uint64_t bytesCap = CopyTakesMemory() ? available : UINT64_MAX;
    if (const auto failure = Copy(in, bytesCap, FirstOrderBeyond(available, keepValues)))
      return failure;
    if (::lseek(fd_, 0, SEEK_SET) != 0) return Reason("Cannot read a temporary file in", errno);
    return std::nullopt;
  }

 private:
  std::optional<std::string> Create() {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      // A file system without O_TMPFILE: a name that is gone at once.
      std::string pattern = folder_ + "/detcalc-stdin-XXXXXX";
      fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd_ >= 0) named_ = pattern;
    }
    if (fd_ < 0) return Reason("Cannot create a temporary file in", errno);
    const std::string reopen = "/proc/self/fd/" + std::to_string(fd_);
    if (::access(reopen.c_str(), R_OK) == 0) {
      path_ = reopen;
      if (!named_.empty()) {
        ::unlink(named_.c_str());
        named_.clear();
      }
    } else if (!named_.empty()) {
      path_ = named_;
    } else {
      return Reason("Cannot create a temporary file in", EOPNOTSUPP);
    }
    return std::nullopt;
  }

  // Whether the file system of the copy keeps its files in memory. One that
  // cannot be told counts as such.
  bool CopyTakesMemory() const {
    struct statfs fs{};
    if (::fstatfs(fd_, &fs) != 0) return true;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
  }

  std::string Reason(const char* what, int err) const {
    return ErrorDisplayText(std::string(what) + " \"" + PrintableName(folder_) + "\" (TMPDIR). " +
                            SystemErrorText(err));
  }

  std::optional<std::string> Copy(std::istream& in, uint64_t tooManyBytes, int64_t tooManyLines) {
    std::vector<char> block(64 * 1024);
    uint64_t copied = 0;
    int64_t lf = 0;
    int64_t cr = 0;  // every LF and every CR ends a line: the order is at least either count
    const auto previous = in.exceptions();
    in.exceptions(std::ios::badbit);
    try {
      while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const char* data = block.data();
        auto left = static_cast<size_t>(in.gcount());
        copied += left;
        lf += std::count(data, data + left, '\n');
        cr += std::count(data, data + left, '\r');
        if (copied > tooManyBytes || std::max(lf, cr) >= tooManyLines) {
          in.exceptions(previous);
          return ErrorDisplayText(EOutOfMemory());
        }
        while (left > 0) {
          const ssize_t n = ::write(fd_, data, left);
          if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            in.exceptions(previous);
            return Reason("Cannot write a temporary file in", err);
          }
          data += n;
          left -= static_cast<size_t>(n);
        }
      }
    } catch (const std::bad_alloc&) {
      in.exceptions(previous);
      throw;
    } catch (const std::exception& e) {
      in.exceptions(previous);  // before clear(), which would throw again
      in.clear(std::ios::badbit);
      return ReadFailureText(e);
    }
    in.exceptions(previous);
    return std::nullopt;
  }

  std::string folder_;
  std::string path_;
  std::string named_;  // the name to remove at the end, when it had to stay
  int fd_ = -1;
};

// The character at text[i] (no control byte: a printable name): its length
// in bytes and the columns a terminal gives it, never fewer than it shows:
// one below U+1000, two from there up (where all the wide ones are), and two
// for a byte outside any character.
std::pair<size_t, size_t> CharacterAt(std::string_view text, size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return {1, 1};
  const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
  bool whole = length > 0 && i + length <= text.size();
  for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
  if (!whole) return {1, 2};
  return {length, c >= 0xe1 ? 2 : 1};
}

size_t Columns(std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    const auto [length, width] = CharacterAt(text, i);
    columns += width;
    i += length;
  }
  return columns;
}

// The longest start of `text` that takes at most `columns`, cut between
// characters.
size_t CutAtColumns(std::string_view text, size_t columns) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const auto [length, width] = CharacterAt(text, i);
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return i;
}

// "detcalc-cli: NAME: TEXT" in at most `columns` columns: the name loses its
// start first ("...NAME's end"), then the line its end.
std::string FitLine(const std::string& name, const std::string& text, size_t columns) {
  const std::string head = std::string(kProgram) + ": ";
  const std::string tail = ": " + text;
  const size_t fixed = Columns(head) + Columns(tail);
  const size_t nameColumns = Columns(name);
  if (fixed + nameColumns <= columns) return head + name + tail;
  constexpr std::string_view kCut = "...";
  std::string shortName(kCut);
  if (columns >= fixed + kCut.size() + 1) {
    // Drop whole characters from the start until the rest fits after "...".
    const size_t budget = columns - fixed - kCut.size();
    size_t from = 0;
    size_t left = nameColumns;
    while (from < name.size() && left > budget) {
      const auto [length, width] = CharacterAt(name, from);
      left -= width;
      from += length;
    }
    shortName += name.substr(from);
  }
  const std::string line = head + shortName + tail;
  return line.substr(0, CutAtColumns(line, columns));
}

// One line on a terminal's standard error that tells how far a long run has
// come, rewritten in place and erased at the end. Never as wide as the
// terminal (whose width is asked each time, so a resize counts), so it never
// wraps and erasing its one row leaves nothing. Silent where standard error
// is not a terminal, and for runs expected to end within about a second.
class Progress {
 public:
  Progress(std::ostream& err, bool terminal, std::function<int()> columns)
      : err_(err), terminal_(terminal), columns_(std::move(columns)) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { Clear(); }

  // Orders from which a run takes about a second or more on a current
  // machine: the elimination grows as n^3, the exact method much faster.
  static constexpr int64_t kPlainOrder = 4000;
  static constexpr int64_t kExactOrder = 1200;
  // The width taken where the terminal does not tell its own.
  static constexpr int kDefaultColumns = 80;

  void Start(const std::string& name, int64_t order, bool exact) {
    on_ = terminal_ && order >= (exact ? kExactOrder : kPlainOrder);
    name_ = name;
  }

  bool On() const { return on_; }

  // `text` replaces the line; within a stage, `force` false shows it at most
  // a few times a second.
  void Show(const std::string& text, bool force) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    int columns = columns_ ? columns_() : 0;
    if (columns <= 0) columns = kDefaultColumns;
    // One column short of the width: a line that fills the last column
    // wraps on some terminals.
    const auto room = static_cast<size_t>(columns - 1);
    err_ << "\r\x1b[K" << FitLine(name_, text, room) << std::flush;
  }

  void Clear() {
    if (!shown_) return;
    shown_ = false;
    err_ << "\r\x1b[K" << std::flush;
  }

 private:
  std::ostream& err_;
  bool terminal_;
  std::function<int()> columns_;
  bool on_ = false;
  bool shown_ = false;
  std::string name_;
  std::chrono::steady_clock::time_point last_;
};

std::string Percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", static_cast<int>(std::clamp(share, 0.0, 1.0) * 100));
  return text;
}

const char* StageName(ExactStage stage) {
  switch (stage) {
    case ExactStage::Preparing: return "preparing";
    case ExactStage::Bounding: return "bounding";
    case ExactStage::Lifting: return "lifting";
    case ExactStage::Remaindering: return "remaindering";
    case ExactStage::ProvingSingular: return "proving singular";
  }
  return "";
}

// The line that explains code 32 on output.txt: either the matrix file is
// output.txt itself (by any name), which --no-output reads, or another
// program holds output.txt, and runs in parallel each want --no-output.
void HintAtSharedOutput(const std::exception& e, const std::string& input, std::ostream& err) {
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  if (io == nullptr || io->File() != ErrorFile::Output || io->ErrorCode() != kSharingViolation) return;
  struct stat in{};
  struct stat out{};
  if (::stat(input.c_str(), &in) == 0 && ::stat(kOutputFileName, &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino) {
    err << kProgram << ": the matrix file is " << kOutputFileName
        << " itself, where the result would go; --no-output reads it and leaves it alone\n";
    return;
  }
  err << kProgram << ": " << kOutputFileName
      << " is in use by another detcalc; for runs in parallel give each --no-output\n";
}

// A FILE that is a pipe (a named FIFO, or <(COMMAND) as /dev/fd/N) cannot be
// opened by the commands, which take regular files only; it is read the way
// standard input is. Returns it open for reading (waiting, as any reader of a
// FIFO does, for a writer), or -1 when `file` is no pipe, in which case the
// commands open it and say what it is. The check and the wait are made on
// the one file first opened without blocking, whatever the name leads to by
// then.
int OpenPipe(const std::string& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  const int probe = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return -1;
  if (::fstat(probe, &st) != 0 || !S_ISFIFO(st.st_mode)) {
    ::close(probe);
    return -1;
  }
  // A read on it would find the end at once while no writer has come; a
  // second opening that waits for one would wait for ever if the writer
  // has come and gone already, its bytes still in the pipe. So the one
  // opening waits until there are bytes to read or a writer has hung up,
  // then reads as any reader does.
  pollfd wait{probe, POLLIN, 0};
  while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
  const int flags = ::fcntl(probe, F_GETFL);
  if (flags != -1) ::fcntl(probe, F_SETFL, flags & ~O_NONBLOCK);
  return probe;
}

// The line after a reading error that tells where in the file it is: the
// line and column (or the byte) of the token, the number's place, and the
// token itself.
void PointAtReadFailure(const std::exception& e, const TextFile& input, const std::string& shown,
                        std::ostream& err) {
  if (const auto* load = dynamic_cast<const ELoadReadError*>(&e)) {
    err << kProgram << ": " << shown << ": at line " << load->Line() << ", column " << load->Column() << '\n';
    return;
  }
  const auto* io = dynamic_cast<const EInOutError*>(&e);
  if (io == nullptr || io->File() != ErrorFile::Input) return;
  const auto failure = input.LastReadFailure();
  if (!failure || failure->code != io->ErrorCode()) return;
  err << kProgram << ": " << shown << ": " << FailurePlaceText(*failure) << '\n';
}

// Opens and executes one file as the window would. Prints the result (after
// `prefix`) or the error naming the file; returns 0, 1 or kOutputLost.
int RunFile(const std::string& file, const Options& options, const std::string& prefix,
            std::istream& in, std::ostream& out, std::ostream& err, Progress& progress,
            int& lostErrno) {
  const std::string shown = PrintableName(file);
  StdinCopy copy;
  std::string name = file;  // opened as given, relative to the current folder
  NoOutputFiles noOutput;  // outlives the state whose OutputFile may use it
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  state.KeepValues = options.exact;  // only the exact value looks at the matrix afterwards
  HeadlessView view;
  std::string result;
  std::optional<std::string> warning;
  try {
    if (file == kStdinOperand) {
      if (const auto failure = copy.Fill(in, AvailableMemory(), state.KeepValues)) {
        err << kProgram << ": " << shown << ": " << *failure << '\n';
        return 1;
      }
      name = copy.Path();
    } else if (const int pipe = OpenPipe(file); pipe >= 0) {
      // Read the way standard input is: the same copy, bound and messages.
      std::optional<std::string> failure;
      try {
        FdInputBuffer buffer(pipe);
        std::istream pipeIn(&buffer);
        failure = copy.Fill(pipeIn, AvailableMemory(), state.KeepValues);
      } catch (...) {
        ::close(pipe);
        throw;
      }
      ::close(pipe);
      if (failure) {
        err << kProgram << ": " << shown << ": " << *failure << '\n';
        return 1;
      }
      name = copy.Path();
    }
    view.answer = name;
    OpenCommand(state, view);
    std::vector<std::string> decimals;
    if (options.wide) state.InputFile.KeepWide(&decimals);
    const int64_t order = state.Order;
    progress.Start(shown, order, options.exact);
    std::function<void(int64_t)> onRows;
    if (progress.On()) {
      onRows = [&](int64_t rows) {
        if (rows < order) {
          progress.Show("reading " + Percent(static_cast<double>(rows) / static_cast<double>(order)), false);
        } else {
          progress.Show("eliminating", true);
        }
      };
    }
    state.InputFile.ExpectSquare(order, options.strict, std::move(onRows));
    progress.Show("reading", true);
    ExecuteCommand(state, view);
    warning = state.InputFile.ShapeProblem();
    if (options.exact) {
      ExactStage last = ExactStage::Preparing;
      bool any = false;
      const ExactMonitor monitor = [&](const ExactProgress& p) {
        const bool changed = !any || p.stage != last;
        any = true;
        last = p.stage;
        std::string text = std::string("exact value: ") + StageName(p.stage);
        if (p.done >= 0) text += ' ' + Percent(p.done);
        progress.Show(text, changed);
        return true;
      };
      result = options.wide ? ExactDecimalOfDecimals(decimals, static_cast<size_t>(state.Order), monitor)
                            : ExactDecimal(state.Matrix, state.Order, monitor);
    } else {
      result = view.label;
    }
  } catch (const std::exception& e) {
    progress.Clear();
    // The file a failure concerns is named: output.txt where that is what failed.
    const bool output = ConcernedFile(e) == ErrorFile::Output;
    err << kProgram << ": " << (output ? std::string(kOutputFileName) : shown) << ": "
        << ErrorDisplayText(e) << '\n';
    HintAtSharedOutput(e, name, err);
    PointAtReadFailure(e, state.InputFile, shown, err);
    return 1;
  }
  progress.Clear();
  if (warning) err << kProgram << ": " << shown << ": warning: " << *warning << '\n';
  return Emit(out, prefix + result + '\n', lostErrno) ? 0 : kOutputLost;
}

// Longest command line a session takes: a path is at most 4096 bytes.
constexpr size_t kMaxReplayLine = 64 * 1024;
// How much of a command that is not understood is shown back.
constexpr size_t kEchoedBytes = 64;

// `text` cut to at most kEchoedBytes, at a character boundary, marked when cut.
std::string EchoPrefix(std::string_view text) {
  if (text.size() <= kEchoedBytes) return PrintableName(text);
  size_t cut = kEchoedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return PrintableName(text.substr(0, cut)) + "...";
}

// Reads one line of at most kMaxReplayLine bytes (the line break not kept).
// False at the end of the input; `tooLong` when the line goes on beyond the
// bound, in which case the rest stays unread.
bool ReadReplayLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const auto c = buffer->sbumpc();  // a failed read throws (FdInputBuffer)
    if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())) return !line.empty();
    if (c == '\n') return true;
    if (line.size() == kMaxReplayLine) {
      tooLong = true;
      return true;
    }
    line += static_cast<char>(c);
  }
}

int RunReplay(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
              int& lostErrno) {
  NoOutputFiles noOutput;
  MatrixState state;
  if (options.noOutput) state.OutputFile.SetOs(&noOutput);
  HeadlessView view;
  std::string line;
  std::string opened;  // the name the last successful Open took
  for (;;) {
    bool tooLong = false;
    try {
      if (!ReadReplayLine(in, line, tooLong)) break;
    } catch (const std::exception& e) {
      in.clear(std::ios::badbit);
      err << kProgram << ": standard input: " << ReadFailureText(e) << '\n';
      return 1;
    }
    if (tooLong) {
      err << kProgram << ": replay command longer than " << kMaxReplayLine
          << " bytes: " << EchoPrefix(line) << '\n';
      return 2;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string_view rest = std::string_view(line).substr(start);
    const auto space = rest.find(' ');
    const std::string_view command = rest.substr(0, space);
    const std::string argument =
        space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));

    std::string answer;
    try {
      if (command == "open" && !argument.empty()) {
        view.answer = argument;  // as given, relative to the current folder
        OpenCommand(state, view);
        state.InputFile.ExpectSquare(state.Order, options.strict);
        opened = argument;
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "cancel" && argument.empty()) {
        view.answer.reset();
        OpenCommand(state, view);
        state.InputFile.ExpectSquare(state.Order, options.strict);
        answer = "ok " + std::to_string(state.Order);
      } else if (command == "execute" && argument.empty()) {
        ExecuteCommand(state, view);
        if (const auto warning = state.InputFile.ShapeProblem())
          err << kProgram << ": " << PrintableName(opened) << ": warning: " << *warning << '\n';
        answer = "ok " + view.label;
      } else if (command == "label" && argument.empty()) {
        answer = "label " + view.label;
      } else {
        err << kProgram << ": unknown replay command: " << EchoPrefix(rest) << '\n'
            << "Expected: open PATH, cancel, execute or label.\n";
        return 2;
      }
    } catch (const std::exception& e) {
      answer = "error " + ErrorDisplayText(e);
    }
    if (!Emit(out, answer + '\n', lostErrno)) return kOutputLost;
  }
  return 0;
}

int Usage(std::ostream& err, const std::string& why) {
  err << kProgram << ": " << why << '\n'
      << "Try '" << kProgram << " --help' for more information.\n";
  return 2;
}

enum class Action { Run, Help, Version };

// The options that only switch something on, each a flag of Options. One
// more such option is one more line here (and in the help text).
struct FlagOption {
  std::string_view name;
  bool Options::*flag;
};
constexpr FlagOption kFlagOptions[] = {
    {"--exact", &Options::exact},
    {"--wide", &Options::wide},
    {"--no-output", &Options::noOutput},
    {"--strict", &Options::strict},
    {"--replay", &Options::replay},
};

// Options may come anywhere, before or after the files, up to "--", after
// which every argument is a file; "-" is a file (standard input). Every
// other argument that starts with "-" is an option, so a file of such a name
// comes after "--" or as "./-name". Every argument is looked at before any
// file is opened, so a usage error creates or empties nothing.
std::optional<int> Parse(int argc, const char* const* argv, Options& options, Action& action,
                         std::ostream& err) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (optionsEnded || arg == kStdinOperand || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      action = Action::Help;
      return std::nullopt;
    }
    if (arg == "--version") {
      action = Action::Version;
      return std::nullopt;
    }
    const auto known = std::find_if(std::begin(kFlagOptions), std::end(kFlagOptions),
                                    [&](const FlagOption& o) { return o.name == arg; });
    if (known == std::end(kFlagOptions)) return Usage(err, "unknown option " + PrintableName(arg));
    options.*(known->flag) = true;
  }
  if (options.wide && !options.exact) return Usage(err, "--wide goes with --exact");
  if (options.replay) {
    if (options.exact) return Usage(err, "--exact does not go with --replay");
    if (!options.files.empty()) return Usage(err, "--replay takes no FILE");
  } else if (options.files.empty()) {
    return Usage(err, "missing FILE");
  }
  int stdinCount = 0;
  for (const auto& f : options.files) stdinCount += f == kStdinOperand ? 1 : 0;
  if (stdinCount > 1) return Usage(err, "standard input (-) can be read only once");
  return std::nullopt;
}

int Run(int argc, const char* const* argv, std::istream& in, std::ostream& out,
        std::ostream& err, bool errIsTerminal, const std::function<int()>& errColumns, int& lostErrno) {
  Options options;
  Action action = Action::Run;
  if (const auto usage = Parse(argc, argv, options, action, err)) return *usage;
  if (action != Action::Run) {
    std::ostringstream text;
    if (action == Action::Help) {
      PrintHelp(text);
    } else {
      PrintVersion(text);
    }
    return Emit(out, text.str(), lostErrno) ? 0 : kOutputLost;
  }
  if (options.replay) return RunReplay(options, in, out, err, lostErrno);

  const bool named = options.files.size() > 1;
  Progress progress(err, errIsTerminal, errColumns);
  int status = 0;
  for (const auto& file : options.files) {
    // One line per file, whatever its name holds.
    const std::string prefix = named ? PrintableName(file) + ": " : std::string();
    const int ran = RunFile(file, options, prefix, in, out, err, progress, lostErrno);
    // A result that cannot be delivered is lost: stop at once.
    if (ran == kOutputLost) return kOutputLost;
    if (ran != 0) status = 1;
  }
  return status;
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal, const std::function<int()>& errColumns) {
  int lostErrno = 0;
  int status;
  try {
    status = Run(argc, argv, in, out, err, errIsTerminal, errColumns, lostErrno);
  } catch (const std::bad_alloc&) {
    // Outside the commands, where it would read as the file's error: the
    // run as a whole cannot go on.
    err << kProgram << ": Out of memory.\n";
    status = 1;
  }
  if (status == kOutputLost || !Emit(out, "", lostErrno)) {
    // Said once, on standard error, which may have failed as well.
    const std::string reason = lostErrno != 0 ? SystemErrorText(lostErrno) : "Write error";
    err << kProgram << ": standard output: " << ErrorDisplayText(reason) << '\n';
    status = 1;
  }
  // Of a failing standard error only the status can tell.
  int errErrno = 0;
  if (!Emit(err, "", errErrno)) status = 1;
  return status;
}

}  // namespace detcalc
