// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How the library finds and loads its exact module, each case in a child
// process of its own (the loading is once a process): never from the
// current folder, even when the library itself was loaded by a relative
// name; a load that failed for lack of memory is tried again; a damaged
// module is refused with a status, not handed to the system loader.
#include <detcalc/detcalc.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/support/InChild.h"

namespace {

namespace fs = std::filesystem;

// The library's exact entry, reached through dlopen.
struct Library {
  using Exact = int (*)(const int32_t*, size_t, size_t, char**);
  using Text = const char* (*)();
  void* handle = nullptr;
  Exact exact = nullptr;
  Text detail = nullptr;

  explicit Library(const std::string& path) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    exact = reinterpret_cast<Exact>(::dlsym(handle, "detcalc_det_exact"));
    detail = reinterpret_cast<Text>(::dlsym(handle, "detcalc_error_detail"));
  }
  // The status, and the value or the detail.
  std::pair<int, std::string> Det() const {
    const int32_t a[9] = {2, 0, 1, 1, 3, 2, 1, 1, 2};
    char* decimal = nullptr;
    const int status = exact(a, 3, 3, &decimal);
    std::string text = status == DETCALC_OK ? decimal : detail();
    std::free(decimal);
    return {status, text};
  }
};

constexpr int kSix = 6, kFortyTwo = 42;

// Loaded by a name relative to the current folder, then chdir into a folder
// where the same relative name leads to another module: the real one
// computes.
TEST(ExactModule, NeverFromTheCurrentFolder) {
  const fs::path original = fs::current_path();
  detcalc::testing::TempCwd cwd;
  const fs::path library = fs::canonical(DETCALC_LIB_PATH);
  // The relative way from the first folder to the library, and a folder in
  // the temporary one deep enough that the same way leads to a fake module
  // inside it.
  const fs::path relative = fs::relative(library, original);
  fs::path start = fs::path(cwd.dir());
  for (const fs::path& part : relative)
    if (part == "..") start /= "deeper";
  const fs::path decoy = fs::weakly_canonical(start / relative).parent_path() / "detcalc";
  ASSERT_EQ(decoy.string().rfind(cwd.dir(), 0), 0u) << decoy;
  fs::create_directories(start);
  fs::create_directories(decoy);
  fs::copy_file(DETCALC_FAKE_MODULE_PATH, decoy / fs::path(DETCALC_MODULE_PATH).filename());
  const detcalc::testing::ChildAnswer child = detcalc::testing::RunInChild([&](uint64_t(&values)[2]) {
    if (::chdir(original.c_str()) != 0) return 3;
    const Library lib(relative.string());
    if (lib.exact == nullptr) return 2;
    if (::chdir(start.c_str()) != 0) return 3;
    const auto [status, text] = lib.Det();
    values[0] = static_cast<uint64_t>(status == DETCALC_OK ? std::stoi(text) : -1);
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(static_cast<int>(child.values[0]), kSix)
      << (child.values[0] == kFortyTwo ? "the decoy answered" : "");
}

// With too little address space for the module the first call says
// "Out of memory."; once there is room again, the next call loads it.
TEST(ExactModule, LoadTriedAgainAfterNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit cannot be set under AddressSanitizer";
#else
  const detcalc::testing::ChildAnswer child = detcalc::testing::RunInChild([&](uint64_t(&values)[2]) {
    const Library lib(DETCALC_LIB_PATH);
    if (lib.exact == nullptr) return 2;
    std::ifstream status("/proc/self/status");
    std::string line;
    uint64_t size = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    const rlimit tight{size + (2 << 20), old.rlim_max};
    if (::setrlimit(RLIMIT_AS, &tight) != 0) return 3;
    values[0] = static_cast<uint64_t>(-lib.Det().first);
    if (::setrlimit(RLIMIT_AS, &old) != 0) return 4;
    const auto [again, text] = lib.Det();
    values[1] = again == DETCALC_OK ? std::stoull(text) : 1000 - again;
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(-static_cast<int>(child.values[0]), DETCALC_ERROR_NO_MEMORY);
  EXPECT_EQ(child.values[1], 6u);
#endif
}

struct DamageCase {
  const char* name;
  long keep;           // bytes kept from the start; negative: cut from the end; 0 in keepHalf
  bool keepHalf;       // keep the first half
  long corruptHeader;  // with >= 0, the header bytes from there are overwritten
};

class DamagedModule : public ::testing::TestWithParam<DamageCase> {};

// A copy of the library beside a damaged copy of the module: every call
// gives DETCALC_ERROR_UNAVAILABLE with the reason, and the process lives.
TEST_P(DamagedModule, IsRefused) {
  const DamageCase& c = GetParam();
  detcalc::testing::TempCwd cwd;
  const fs::path lib = fs::path(cwd.dir()) / "lib";
  fs::create_directories(lib / "detcalc");
  fs::copy_file(DETCALC_LIB_PATH, lib / "libdetcalc.so.1");
  std::ifstream in(DETCALC_MODULE_PATH, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long size = static_cast<long>(bytes.size());
  bytes.resize(static_cast<size_t>(c.keepHalf    ? size / 2
                                   : c.keep >= 0 ? std::min(c.keep, size)
                                                 : size + c.keep));
  if (c.corruptHeader >= 0)
    for (size_t k = static_cast<size_t>(c.corruptHeader); k < 64 && k < bytes.size(); ++k) bytes[k] = '\x7f';
  std::ofstream(lib / "detcalc" / fs::path(DETCALC_MODULE_PATH).filename(), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const detcalc::testing::ChildAnswer child = detcalc::testing::RunInChild([&](uint64_t(&values)[2]) {
    const Library copy((lib / "libdetcalc.so.1").string());
    if (copy.exact == nullptr) return 2;
    for (int call = 0; call < 2; ++call) values[call] = static_cast<uint64_t>(-copy.Det().first);
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0) << "the process did not survive";
  EXPECT_EQ(-static_cast<int>(child.values[0]), DETCALC_ERROR_UNAVAILABLE);
  EXPECT_EQ(-static_cast<int>(child.values[1]), DETCALC_ERROR_UNAVAILABLE);
}

INSTANTIATE_TEST_SUITE_P(
    Library, DamagedModule,
    ::testing::Values(DamageCase{"empty", 0, false, -1}, DamageCase{"headerOnly", 64, false, -1},
                      DamageCase{"firstPage", 4096, false, -1}, DamageCase{"half", 0, true, -1},
                      DamageCase{"lastPageCut", -4096, false, -1}, DamageCase{"lastByteCut", -1, false, -1},
                      DamageCase{"programHeadersOverwritten", 1 << 30, false, 32},
                      DamageCase{"notElf", 1 << 30, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
