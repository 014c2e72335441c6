// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs a program as a shell would start it, with its three standard
// descriptors set up by the test: where the kernel decides (descriptors,
// locks between processes, resource limits), only a real process shows it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace detcalc::testing {

// A standard descriptor of the child: closed, a file opened by name with the
// given flags, or a pipe whose bytes the parent keeps.
struct Stream {
  enum Kind { kClosed, kFile, kCaptured } kind = kCaptured;
  std::string path;
  int flags = O_RDONLY;
};

inline Stream Closed() { return {Stream::kClosed, {}, 0}; }
inline Stream Reading(const std::string& path) { return {Stream::kFile, path, O_RDONLY}; }
inline Stream Writing(const std::string& path) { return {Stream::kFile, path, O_WRONLY | O_CREAT | O_TRUNC}; }
inline Stream Captured() { return {}; }

struct ChildRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // what a captured standard output received
  std::string err;  // what a captured standard error received
};

inline std::string DrainPipe(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

// Every signal at its default, as a shell leaves it: an ignored signal would
// otherwise stay ignored across exec and hide what the program itself does.
// Captured output waits in its pipe until the child has ended, so it must
// stay small (a pipe holds 64 KiB); no file-size limit applies to a pipe.
inline ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                         const Stream (&streams)[3], std::optional<rlim_t> fileSizeLimit = std::nullopt) {
  std::string path = program;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{path.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (int fd = 1; fd < 3; ++fd) {
    if (streams[fd].kind == Stream::kCaptured && ::pipe(pipes[fd]) != 0) return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 0; fd < 3; ++fd) {
      const Stream& s = streams[fd];
      if (s.kind == Stream::kCaptured && fd > 0) {
        ::dup2(pipes[fd][1], fd);
        continue;
      }
      ::close(fd);
      if (s.kind != Stream::kFile) continue;
      const int opened = ::open(s.path.c_str(), s.flags, 0600);
      if (opened < 0) ::_exit(126);
      if (opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
      }
    }
    for (auto& p : pipes) {
      if (p[0] >= 0) ::close(p[0]);
      if (p[1] >= 0) ::close(p[1]);
    }
    for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
    if (fileSizeLimit) {
      const struct rlimit limit { *fileSizeLimit, *fileSizeLimit };
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  for (auto& p : pipes) {
    if (p[1] >= 0) ::close(p[1]);
  }
  ChildRun run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (pipes[1][0] >= 0) run.out = DrainPipe(pipes[1][0]);
  if (pipes[2][0] >= 0) run.err = DrainPipe(pipes[2][0]);
  return run;
}

}  // namespace detcalc::testing
