#include "matrix/TextLoad.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

void LineCounter::Feed(const char* data, size_t size) {
  if (size == 0) return;
  const char* p = data;
  const char* end = data + size;
  // An LF right after a CR completes a CR LF already counted.
  if (pendingCr_ && *p == '\n') ++p;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '\n') {
      ++breaks_;
    } else if (c == '\r') {
      ++breaks_;
      if (p + 1 < end && p[1] == '\n') ++p;
    }
  }
  const char last = end[-1];
  pendingCr_ = last == '\r';
  endsInBreak_ = last == '\r' || last == '\n';
}

int64_t LineCounter::Count() const { return breaks_ + (endsInBreak_ ? 0 : 1); }

int64_t CountLines(const std::string& text) {
  LineCounter counter;
  counter.Feed(text.data(), text.size());
  return counter.Count();
}

std::string NormaliseLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

namespace {

[[noreturn]] void LoadFailure(const char* what, const std::string& path, int err) {
  throw ELoadError(std::string(what) + " \"" + FullPath(path) + "\". " + SystemErrorText(err));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int64_t LoadFile(const std::string& path, std::string* text) {
  const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) LoadFailure("Cannot open file", path, path.empty() ? ENOENT : errno);
  Descriptor file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) LoadFailure("Cannot open file", path, errno);
  if (S_ISDIR(st.st_mode)) LoadFailure("Cannot open file", path, EISDIR);
  if (!S_ISREG(st.st_mode)) LoadFailure("Cannot open file", path, EACCES);
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);

  LineCounter counter;
  std::string raw;
  if (text != nullptr) raw.reserve(static_cast<size_t>(st.st_size));
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      LoadFailure("Cannot read file", path, errno);
    }
    if (n == 0) break;
    counter.Feed(chunk.data(), static_cast<size_t>(n));
    if (text != nullptr) raw.append(chunk.data(), static_cast<size_t>(n));
  }
  if (text != nullptr) *text = NormaliseLineBreaks(raw);
  return counter.Count();
}

}  // namespace detcalc
