// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Runs a piece of a test in a forked child process, for what only a process
// of its own shows: its peak memory, or a cgroup it joins. The child reports
// two numbers back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace detcalc::testing {

struct ChildAnswer {
  int exitCode = -1;  // -1 when the child did not exit normally
  uint64_t values[2] = {0, 0};
};

// `work` runs in the child and returns its exit code; with 0 its two values
// come back. Nothing of the child returns to the caller: it ends with _exit.
inline ChildAnswer RunInChild(const std::function<int(uint64_t (&values)[2])>& work) {
  ChildAnswer answer;
  int fds[2];
  if (::pipe(fds) != 0) return answer;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    uint64_t values[2] = {0, 0};
    int code = 99;
    try {
      code = work(values);
    } catch (...) {
      code = 98;
    }
    if (code == 0 && ::write(fds[1], values, sizeof values) != static_cast<ssize_t>(sizeof values)) code = 97;
    ::_exit(code);
  }
  ::close(fds[1]);
  uint64_t values[2] = {0, 0};
  const ssize_t got = pid > 0 ? ::read(fds[0], values, sizeof values) : -1;
  ::close(fds[0]);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (pid > 0 && WIFEXITED(status)) answer.exitCode = WEXITSTATUS(status);
  if (answer.exitCode == 0 && got != static_cast<ssize_t>(sizeof values)) answer.exitCode = 97;
  answer.values[0] = values[0];
  answer.values[1] = values[1];
  return answer;
}

}  // namespace detcalc::testing
