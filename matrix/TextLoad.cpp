// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "matrix/TextLoad.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "matrix/OsFiles.h"
#include "matrix/Errors.h"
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
  const char* lastBreak = nullptr;
  for (const char* p = find(data, '\n'); p != nullptr; p = find(p + 1, '\n')) {
    const bool afterCr = p == data ? pendingCr_ : p[-1] == '\r';
    if (!afterCr) ++breaks_;
    lastBreak = p;
  }
  for (const char* p = find(data, '\r'); p != nullptr; p = find(p + 1, '\r')) {
    ++breaks_;
    if (lastBreak == nullptr || p > lastBreak) lastBreak = p;
  }
  if (lastBreak != nullptr) lineStart_ = fed_ + static_cast<uint64_t>(lastBreak - data) + 1;
  fed_ += size;
  const char last = end[-1];
  pendingCr_ = last == '\r';
  endsInBreak_ = last == '\r' || last == '\n';
}

void LineCounter::FeedLines(int64_t breaks, uint64_t bytes) {
  if (bytes == 0) return;
  breaks_ += breaks;
  fed_ += bytes;
  lineStart_ = fed_;
  pendingCr_ = false;
  endsInBreak_ = true;
}

int64_t LineCounter::Count() const { return breaks_ + (endsInBreak_ ? 0 : 1); }

namespace {

// The path is the full one, with the current folder's name in it: any
// control byte there is shown escaped, as in every other message.
[[noreturn]] void LoadFailure(const char* what, const std::string& path, OsFiles& files, ResultCode code) {
  throw ELoadError(std::string(what) + " \"" + PrintableName(FullPath(path)) + "\". " +
                   files.FailureText(code));
}

// Closes the file in every case; a close that fails after everything was
// read loses nothing.
class OpenFile {
 public:
  OpenFile(OsFiles& files, int handle) : files_(files), handle_(handle) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { static_cast<void>(files_.Close(handle_)); }

 private:
  OsFiles& files_;
  int handle_;
};

}  // namespace

int64_t LoadFile(const std::string& path, LoadSink* sink, OsFiles& files) {
  int handle = -1;
  const ResultCode opened = files.OpenRead(path, handle);
  if (opened != kOk) LoadFailure("Cannot open file", path, files, opened);
  OpenFile file(files, handle);

  if (sink != nullptr) {
    FileIdentity id;
    const ResultCode identified = files.Identify(handle, id);
    if (identified != kOk) LoadFailure("Cannot read file", path, files, identified);
    sink->Size(id.known && id.size > 0 ? static_cast<uint64_t>(id.size) : 0);
  }
  LineCounter counter;
  // Small enough that a chunk, and the window's text decoded from it, are
  // still in the cache when they are passed on.
  std::vector<char> chunk(256 * 1024);
  uint64_t loaded = 0;  // bytes read so far
  for (;;) {
    size_t got = 0;
    const ResultCode read = files.Read(handle, chunk.data(), chunk.size(), got);
    if (read != kOk) {
      throw ELoadReadError(std::string("Cannot read file \"") + PrintableName(FullPath(path)) + "\". " +
                               files.FailureText(read),
                           loaded + 1, counter.NextLine(), counter.NextColumn());
    }
    if (got == 0) break;
    counter.Feed(chunk.data(), got);
    loaded += got;
    if (sink != nullptr) sink->Chunk(chunk.data(), got);
  }
  return counter.Count();
}

}  // namespace detcalc
