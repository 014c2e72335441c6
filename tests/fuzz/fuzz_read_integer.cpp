// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reading values from arbitrary bytes. The first three bytes choose the
// reading conditions (buffer size, how many bytes the system hands out per
// read, where a system read fails); the rest is the file.
//
// Checks: every read agrees with the token model (tokens never exceed 32
// bytes, Ctrl-Z and the end give 0 with code 0 for ever, a failed system read
// returns the token so far with its code once); no system read after the end;
// the reader never takes more bytes than it has consumed plus one peek; every
// value read round-trips through its decimal and hex spellings; the bulk
// reader (ReadIntegers, with its quick decimal path), in batches whose sizes
// the bytes choose, gives every value and code the same.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "tests/support/FakeFileSystem.h"
#include "ReadModel.h"
#include "matrix/TextFile.h"

using namespace detcalc;
using namespace detcalc::testing;

namespace {

int32_t Convert(const std::string& text, bool& ok) {
  int32_t v = 0;
  ok = ConvertToken(text, v);
  return v;
}

void CheckRoundTrip(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08" PRIX32, bits);
  char negHex[16];
  std::snprintf(negHex, sizeof negHex, "%" PRIx32, 0u - bits);
  const std::string spellings[] = {std::to_string(value), std::string("$") + hex, std::string("0x") + hex,
                                   std::string("X") + hex, std::string("-$") + negHex,
                                   // Leading zeros up to the token limit are free.
                                   (value < 0 ? "-" : "+") + std::string(kMaxTokenLength - 12, '0') +
                                       std::to_string(value < 0 ? -static_cast<int64_t>(value) : value)};
  for (const auto& s : spellings) {
    FUZZ_CHECK(s.size() <= kMaxTokenLength);
    bool ok = false;
    const int32_t back = Convert(s, ok);
    FUZZ_CHECK(ok);
    FUZZ_CHECK(back == value);
  }
}

constexpr size_t kBufferSizes[] = {1, 2, 3, 5, 7, 31, 32, 33, 64, 128, 4096, TextFile::kDefaultBufferSize};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t bufferSize = kBufferSizes[data[0] % std::size(kBufferSizes)];
  const size_t chunk = data[1] == 0 ? FakeFileSystem::kNever : data[1];
  std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const size_t faultAt = data[2] == 0xFF ? std::string::npos : data[2];

  FakeFileSystem os;
  os.Put("in", bytes);
  if (faultAt != std::string::npos) os.readFaultAt = faultAt;
  os.readChunk = chunk;
  const auto expected = ModelReads(bytes, faultAt, kReadFault);

  TextFile file(&os, bufferSize);
  FUZZ_CHECK(file.Assign("in") == kOk);
  FUZZ_CHECK(file.Reset() == kOk);
  const size_t step = std::min(bufferSize, chunk);
  for (const auto& want : expected) {
    int code = -1;
    const int32_t value = file.ReadInteger(code);
    FUZZ_CHECK(want.token.size() <= kMaxTokenLength);
    FUZZ_CHECK(code == want.code);
    if (ModelConvert(want.token)) FUZZ_CHECK(value == want.value);
    if (code == kOk && !want.token.empty()) CheckRoundTrip(value);
    // Consumed bytes plus at most one refill ahead of them.
    FUZZ_CHECK(os.bytesServed <= want.endPos + step);
  }
  // Past the end, past a Ctrl-Z or after a failed read: 0 with code 0, and
  // the system is not asked again.
  const size_t callsAtEnd = os.readCalls;
  for (int i = 0; i < 3; ++i) {
    int code = -1;
    FUZZ_CHECK(file.ReadInteger(code) == 0);
    FUZZ_CHECK(code == kOk);
  }
  FUZZ_CHECK(os.readCalls == callsAtEnd);
  FUZZ_CHECK(os.readsAfterEnd == 0);
  FUZZ_CHECK(file.Close() == kOk);
  int code = -1;
  FUZZ_CHECK(file.ReadInteger(code) == 0 && code == kFileNotOpenForInput);
  FUZZ_CHECK(os.OpenHandles() == 0);

  // The bulk reader over the same bytes and conditions.
  FakeFileSystem bulkOs;
  bulkOs.Put("in", bytes);
  if (faultAt != std::string::npos) bulkOs.readFaultAt = faultAt;
  bulkOs.readChunk = chunk;
  TextFile bulk(&bulkOs, bufferSize);
  FUZZ_CHECK(bulk.Assign("in") == kOk);
  FUZZ_CHECK(bulk.Reset() == kOk);
  size_t next = 0;
  for (size_t round = 0; next < expected.size(); ++round) {
    const size_t batch = 1 + (round < size ? data[round] % 7 : 3) * (round % 3 == 0 ? 97 : 1);
    std::vector<int32_t> values(batch, 0);
    int bulkCode = -1;
    const size_t got = bulk.ReadIntegers(values.data(), batch, bulkCode);
    FUZZ_CHECK(got >= 1 && got <= batch);
    for (size_t k = 0; k < got && next < expected.size(); ++k, ++next) {
      const auto& want = expected[next];
      FUZZ_CHECK((k + 1 == got ? bulkCode : kOk) == want.code);
      if (ModelConvert(want.token)) FUZZ_CHECK(values[k] == want.value);
    }
    if (got < batch) FUZZ_CHECK(bulkCode != kOk || bulk.InputEnded());
  }
  FUZZ_CHECK(bulkOs.readsAfterEnd == 0);
  FUZZ_CHECK(bulk.Close() == kOk);
  return 0;
}
