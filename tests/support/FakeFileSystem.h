// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An in-memory file system behind the OsFiles seam, with faults that can be
// switched on one at a time and counters that show what the text files did
// with it. Shared by the GoogleTest suites and the fuzz targets, so it
// depends on nothing but the standard library and the matrix library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "matrix/OsFiles.h"
#include "matrix/ResultCodes.h"

namespace detcalc::testing {

class FakeFileSystem final : public OsFiles {
 public:
  static constexpr size_t kNever = std::numeric_limits<size_t>::max();

  FakeFileSystem() = default;
  // A file system holding one file.
  FakeFileSystem(const std::string& name, std::string data) { Put(name, std::move(data)); }

  // --- the files -----------------------------------------------------------
  void Put(const std::string& name, std::string data) {
    files_[name] = std::make_shared<std::string>(std::move(data));
    Touch(*files_[name]);
  }
  // Another name for the same file, as a hard link gives.
  void Link(const std::string& existing, const std::string& name) { files_[name] = files_.at(existing); }
  // Replaces the content of the file in place: the same file, a new version.
  void Overwrite(const std::string& name, std::string data) {
    auto& file = *files_.at(name);
    file = std::move(data);
    Touch(file);
  }
  bool Exists(const std::string& name) const { return files_.count(name) != 0; }
  // The current content; an open handle keeps a removed file's bytes, as the
  // system does.
  std::string Content(const std::string& name) const {
    const auto it = files_.find(name);
    return it == files_.end() ? std::string() : *it->second;
  }
  void Remove(const std::string& name) { files_.erase(name); }
  void TruncateFile(const std::string& name, size_t size) {
    const auto it = files_.find(name);
    if (it != files_.end() && it->second->size() > size) {
      it->second->resize(size);
      Touch(*it->second);
    }
  }

  // --- faults --------------------------------------------------------------
  // Code returned by OpenRead / Create for one name (0: no fault).
  std::map<std::string, ResultCode> openReadFault;
  std::map<std::string, ResultCode> createFault;
  std::map<std::string, ResultCode> closeFault;
  // Most bytes one Read hands out (the system may always return fewer).
  size_t readChunk = kNever;
  // A Read that would serve the byte at this offset fails with readFaultCode;
  // the bytes before it are served normally.
  size_t readFaultAt = kNever;
  ResultCode readFaultCode = kReadFault;
  // Bytes of all writes taken before the disk is full (kNever: no limit).
  size_t writeRoom = kNever;
  ResultCode writeFaultCode = kDiskFull;
  ResultCode truncateFaultCode = kOk;

  // --- what happened -------------------------------------------------------
  size_t readCalls = 0;
  size_t bytesServed = 0;
  // Reads made on a handle that had already reported its end or an error.
  size_t readsAfterEnd = 0;
  size_t opens = 0;
  size_t closes = 0;
  size_t OpenHandles() const { return handles_.size(); }

  ResultCode OpenRead(const std::string& name, int& handle) override {
    if (const auto f = openReadFault.find(name); f != openReadFault.end() && f->second != kOk)
      return f->second;
    const auto it = files_.find(name);
    if (it == files_.end()) return kFileNotFound;
    handle = Register(name, it->second, false);
    return kOk;
  }

  ResultCode Create(const std::string& name, int& handle) override {
    if (const auto f = createFault.find(name); f != createFault.end() && f->second != kOk) return f->second;
    auto& data = files_[name];
    if (!data) data = std::make_shared<std::string>();
    handle = Register(name, data, true);
    return kOk;
  }

  ResultCode Read(int handle, char* buffer, size_t size, size_t& got) override {
    got = 0;
    auto& h = handles_.at(handle);
    ++readCalls;
    if (h.ended) ++readsAfterEnd;
    if (h.write) return kAccessDenied;
    const std::string& data = *h.data;
    if (readFaultAt != kNever && h.pos >= readFaultAt) {
      h.ended = true;
      return readFaultCode;
    }
    size_t n = std::min({size, readChunk, data.size() - std::min(h.pos, data.size())});
    if (readFaultAt != kNever && readFaultAt > h.pos) n = std::min(n, readFaultAt - h.pos);
    std::copy_n(data.data() + std::min(h.pos, data.size()), n, buffer);
    h.pos += n;
    got = n;
    bytesServed += n;
    if (n == 0) h.ended = true;
    return kOk;
  }

  ResultCode Write(int handle, const char* data, size_t size) override {
    auto& h = handles_.at(handle);
    if (!h.write) return kAccessDenied;
    const size_t room = writeRoom == kNever ? size : std::min(size, writeRoom);
    h.data->append(data, room);
    Touch(*h.data);
    if (writeRoom != kNever) writeRoom -= room;
    return room < size ? writeFaultCode : kOk;
  }

  ResultCode Truncate(int handle) override {
    auto& h = handles_.at(handle);
    if (truncateFaultCode != kOk) return truncateFaultCode;
    h.data->clear();
    Touch(*h.data);
    return kOk;
  }

  // A file's identity is its storage; its version counts the changes made.
  ResultCode Identify(int handle, FileIdentity& id) override {
    id = IdentityOf(*handles_.at(handle).data);
    return kOk;
  }
  ResultCode IdentifyName(const std::string& name, FileIdentity& id) override {
    const auto it = files_.find(name);
    if (it == files_.end()) return kFileNotFound;
    id = IdentityOf(*it->second);
    return kOk;
  }

  ResultCode Close(int handle) override {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return kInvalidParameter;  // closed twice or never opened
    const std::string name = it->second.name;
    handles_.erase(it);
    ++closes;
    const auto f = closeFault.find(name);
    return f == closeFault.end() ? kOk : f->second;
  }

 private:
  struct Handle {
    std::string name;
    std::shared_ptr<std::string> data;
    bool write = false;
    size_t pos = 0;
    bool ended = false;
  };

  int Register(const std::string& name, std::shared_ptr<std::string> data, bool write) {
    const int id = nextHandle_++;
    handles_[id] = Handle{name, std::move(data), write, 0, false};
    ++opens;
    return id;
  }

  void Touch(const std::string& file) { ++versions_[&file]; }
  FileIdentity IdentityOf(const std::string& file) const {
    FileIdentity id;
    id.known = true;
    id.inode = reinterpret_cast<uintptr_t>(&file);
    id.size = static_cast<int64_t>(file.size());
    const auto v = versions_.find(&file);
    id.modifiedNs = id.changedNs = v == versions_.end() ? 0 : v->second;
    return id;
  }

  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::map<const std::string*, int64_t> versions_;
  std::map<int, Handle> handles_;
  int nextHandle_ = 3;
};

}  // namespace detcalc::testing
