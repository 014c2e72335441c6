// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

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
  const char* const end = data + size;
  // Every LF and every CR is a break, except an LF right after a CR (also
  // when the CR ended the previous chunk): that CR LF is one break. memchr
  // finds both bytes far faster than a byte-by-byte loop.
  auto find = [end](const char* from, char c) {
    return static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)));
  };
  for (const char* p = find(data, '\n'); p != nullptr; p = find(p + 1, '\n')) {
    const bool afterCr = p == data ? pendingCr_ : p[-1] == '\r';
    if (!afterCr) ++breaks_;
  }
  for (const char* p = find(data, '\r'); p != nullptr; p = find(p + 1, '\r')) ++breaks_;
  const char last = end[-1];
  pendingCr_ = last == '\r';
  endsInBreak_ = last == '\r' || last == '\n';
}

int64_t LineCounter::Count() const { return breaks_ + (endsInBreak_ ? 0 : 1); }

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  const auto escape = [&](unsigned char c) {
    shown += "\\x";
    shown += kHex[c >> 4];
    shown += kHex[c & 15];
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
      escape(c);
      escape(static_cast<unsigned char>(name[++i]));
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

namespace {

// The path is the full one, with the current folder's name in it: any
// control byte there is shown escaped, as in every other message.
[[noreturn]] void LoadFailure(const char* what, const std::string& path, int err) {
  throw ELoadError(std::string(what) + " \"" + PrintableName(FullPath(path)) + "\". " +
                   SystemErrorText(err));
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

int64_t LoadFile(const std::string& path, LoadSink* sink) {
  int fd = -1;
  struct stat st{};
  const int err = OpenStoredFile(path, O_RDONLY, fd, st);
  if (err != 0) LoadFailure("Cannot open file", path, err);
  Descriptor file(fd);

  if (sink != nullptr) sink->Size(static_cast<uint64_t>(st.st_size));
  LineCounter counter;
  // Small enough that a chunk, and the window's text decoded from it, are
  // still in the cache when they are passed on.
  std::vector<char> chunk(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      LoadFailure("Cannot read file", path, errno);
    }
    if (n == 0) break;
    counter.Feed(chunk.data(), static_cast<size_t>(n));
    if (sink != nullptr) sink->Chunk(chunk.data(), static_cast<size_t>(n));
  }
  return counter.Count();
}

}  // namespace detcalc
