// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/BackgroundExact.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "engine/MayWrap.h"
#include "matrix/MatrixState.h"
#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

ExactOutcome ComputeExactOutcome(const Tmatr& m, int32_t n, const BackgroundExact::Computation& computation,
                                 const ExactMonitor& monitor) {
  return ComputeExactOutcome(m, n, computation, monitor, AvailableMemory());
}

ExactOutcome ComputeExactOutcome(const Tmatr& m, int32_t n, const BackgroundExact::Computation& computation,
                                 const ExactMonitor& monitor, uint64_t available) {
  try {
    // Hadamard's bound settles most results at once, without the memory a
    // full computation takes.
    if (!MayWrap(m, n)) return {ExactOutcome::Kind::Exact, {}};
    return {ExactOutcome::Kind::Value, computation(m, n, monitor, available)};
  } catch (const ExactCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    // The estimate exceeded what is available, or the memory ran out on the
    // way: too large for the memory available, either way.
    return {ExactOutcome::Kind::TooLarge, {}};
  } catch (const std::exception& e) {
    try {
      return {ExactOutcome::Kind::Failed, ErrorDisplayText(e)};
    } catch (...) {
      return {ExactOutcome::Kind::Failed, "Out of memory."};
    }
  }
}

namespace {

// The one thread that computes every exact value the window asks for, for
// the life of the process: one computation at a time, a new one once a
// stopped one has ended, and no thread start per result.
class ExactThread {
 public:
  // Never destroyed: the thread may still wait on it while the process ends.
  static ExactThread& Get() {
    static ExactThread* const thread = new ExactThread;
    return *thread;
  }

  void Run(std::function<void()> task) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  ExactThread() {
    std::thread([this] { Loop(); }).detach();
  }

  [[noreturn]] void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

struct BackgroundExact::Job {
  uint64_t id = 0;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable endedChanged;
  bool ended = false;

  void End() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ended = true;
    }
    endedChanged.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex);
    endedChanged.wait(lock, [this] { return ended; });
  }
  bool Ended() {
    const std::lock_guard<std::mutex> lock(mutex);
    return ended;
  }
};

BackgroundExact::BackgroundExact(Computation computation, QObject* parent)
    : QObject(parent), computation_(std::move(computation)) {
  qRegisterMetaType<detcalc::ExactOutcome>();
}

BackgroundExact::~BackgroundExact() {
  Stop();
  WaitForStopped();
}

void BackgroundExact::Start(Tmatr m, int32_t n) {
  Stop();
  std::erase_if(stopping_, [](const std::shared_ptr<Job>& job) { return job->Ended(); });
  auto job = std::make_shared<Job>();
  job->id = ++lastId_;
  // The task owns the matrix and shares the job; this object outlives the
  // task, since its destructor waits for it. The one thread runs one task
  // at a time: a new one starts once a stopped one has ended.
  auto matrix = std::make_shared<const Tmatr>(std::move(m));
  ExactThread::Get().Run([this, job, matrix, n, computation = computation_] {
    const ExactMonitor monitor = [&job](const ExactProgress&) { return !job->stop.load(); };
    try {
      const ExactOutcome outcome = ComputeExactOutcome(*matrix, n, computation, monitor);
      // Queued to this object's thread; a job stopped before it arrives is
      // no longer job_, and the call does nothing.
      if (!job->stop.load())
        QMetaObject::invokeMethod(
            this, [this, id = job->id, outcome] { Deliver(id, outcome); }, Qt::QueuedConnection);
    } catch (...) {
      // Stopped (ExactCancelled), or no memory left even for the outcome:
      // nothing to tell.
    }
    job->End();
  });
  job_ = std::move(job);
}

void BackgroundExact::Stop() {
  if (!job_) return;
  job_->stop = true;
  stopping_.push_back(std::move(job_));
  job_.reset();
}

void BackgroundExact::WaitForStopped() {
  for (const std::shared_ptr<Job>& job : stopping_) job->WaitForEnd();
  stopping_.clear();
}

void BackgroundExact::Deliver(uint64_t id, const ExactOutcome& outcome) {
  if (!job_ || job_->id != id) return;
  job_->WaitForEnd();  // it ends right after queueing this
  job_.reset();
  emit Finished(outcome);
}

}  // namespace detcalc
