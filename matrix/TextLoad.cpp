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

int64_t LineCounter::Count() const { return breaks_ + (endsInBreak_ ? 0 : 1); }

std::string FullPath(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

namespace {

// The length of the valid UTF-8 sequence at name[i] (a lead byte above 0x7F
// and its continuation bytes, neither overlong nor a surrogate nor beyond
// U+10FFFF), and its code point; 0 when there is none.
size_t Utf8Sequence(std::string_view name, size_t i, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(name[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t least;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    least = 0x80;
    codePoint = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    least = 0x800;
    codePoint = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    least = 0x10000;
    codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (name.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3fu);
  }
  if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff)) return 0;
  return length;
}

}  // namespace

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
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
    } else if (uint32_t codePoint = 0; const size_t length = Utf8Sequence(name, i, codePoint)) {
      // A character: kept, unless it is a C1 control (U+0080 to U+009F).
      for (size_t k = 0; k < length; ++k) {
        if (codePoint <= 0x9f) {
          escape(static_cast<unsigned char>(name[i + k]));
        } else {
          shown += name[i + k];
        }
      }
      i += length - 1;
    } else if (c <= 0x9f) {
      // Outside any character: a terminal of 8-bit controls takes these
      // bytes for C1 controls (0x9b starts an escape sequence, 0x85 ends a line).
      escape(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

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
