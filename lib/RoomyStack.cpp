// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lib/RoomyStack.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "lib/Detail.h"

namespace detcalc::lib {

namespace {

// The lowest address of this thread's stack, found once a thread: for the
// process's first thread the C library reads /proc/self/maps to tell.
// 1 when it cannot be told.
thread_local uintptr_t tStackBottom = 0;

uintptr_t StackBottom() {
  if (tStackBottom != 0) return tStackBottom;
  tStackBottom = 1;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return tStackBottom;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr)
    tStackBottom = reinterpret_cast<uintptr_t>(low);
  pthread_attr_destroy(&attr);
  return tStackBottom;
}

}  // namespace

size_t StackLeft() {
  const uintptr_t bottom = StackBottom();
  if (bottom == 1) return SIZE_MAX;
  const char here = 0;
  const auto at = reinterpret_cast<uintptr_t>(&here);
  return at > bottom ? at - bottom : 0;
}

namespace {

// What the worker and the waiting caller share: one progress question at a
// time, then the end.
struct Handoff {
  const RoomyWork* work = nullptr;
  detcalc_progress_fn progress = nullptr;  // the caller's, called on its thread
  void* userData = nullptr;
  std::string detail;
  std::mutex mutex;
  std::condition_variable changed;
  bool asking = false, answered = false, done = false;
  int stage = 0, answer = 0, status = DETCALC_ERROR_INTERNAL;
  double share = -1;

  // On the worker: hands the question to the caller and waits for its answer.
  static int Ask(void* self, int stage, double done) {
    auto& h = *static_cast<Handoff*>(self);
    std::unique_lock<std::mutex> lock(h.mutex);
    h.stage = stage;
    h.share = done;
    h.asking = true;
    h.answered = false;
    h.changed.notify_all();
    h.changed.wait(lock, [&h] { return h.answered; });
    return h.answer;
  }

  static void* Work(void* self) {
    auto& h = *static_cast<Handoff*>(self);
    int status = DETCALC_ERROR_NO_MEMORY;
    try {
      status = (*h.work)(h.progress != nullptr ? &Handoff::Ask : nullptr, &h);
      h.detail = Detail();
    } catch (...) {
    }
    const std::lock_guard<std::mutex> lock(h.mutex);
    h.status = status;
    h.done = true;
    h.changed.notify_all();
    return nullptr;
  }
};

}  // namespace

int RunWithRoomyStack(const RoomyWork& work, detcalc_progress_fn progress, void* userData) {
  Handoff h;
  h.work = &work;
  h.progress = progress;
  h.userData = userData;
  pthread_attr_t attr;
  pthread_t worker;
  bool started = pthread_attr_init(&attr) == 0;
  started = started && pthread_attr_setstacksize(&attr, kStackGiven) == 0 &&
            pthread_create(&worker, &attr, &Handoff::Work, &h) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return DETCALC_ERROR_NO_MEMORY;
  {
    std::unique_lock<std::mutex> lock(h.mutex);
    for (;;) {
      h.changed.wait(lock, [&h] { return h.asking || h.done; });
      if (h.done) break;
      h.asking = false;
      const int stage = h.stage;
      const double share = h.share;
      lock.unlock();
      const int answer = h.progress(h.userData, stage, share);
      lock.lock();
      h.answer = answer;
      h.answered = true;
      h.changed.notify_all();
    }
  }
  pthread_join(worker, nullptr);
  ClearDetail();
  if (!h.detail.empty()) SetDetail("%s", h.detail.c_str());
  return h.status;
}

}  // namespace detcalc::lib
