// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/BackgroundExact.h"

#include <QMetaObject>
#include <exception>
#include <new>

#include "matrix/MatrixState.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

ExactOutcome ComputeExactOutcome(const Tmatr& m, int32_t n, const BackgroundExact::Computation& computation,
                                 const ExactMonitor& monitor) {
  try {
    // Hadamard's bound settles most results at once, without the memory a
    // full computation takes.
    if (!MayWrap(m, n)) return {ExactOutcome::Kind::Exact, {}};
    if (ExactMemoryBytes(n) > AvailableMemory()) return {ExactOutcome::Kind::TooLarge, {}};
    return {ExactOutcome::Kind::Value, computation ? computation(m, n, monitor) : ExactDetDecimal(m, n, monitor)};
  } catch (const ExactCancelled&) {
    throw;
  } catch (const std::bad_alloc&) {
    return {ExactOutcome::Kind::Failed, "Out of memory."};
  } catch (const std::exception& e) {
    try {
      return {ExactOutcome::Kind::Failed, ErrorDisplayText(e)};
    } catch (...) {
      return {ExactOutcome::Kind::Failed, "Out of memory."};
    }
  }
}

BackgroundExact::BackgroundExact(QObject* parent) : QObject(parent) {
  qRegisterMetaType<detcalc::ExactOutcome>();
}

BackgroundExact::~BackgroundExact() { Stop(); }

void BackgroundExact::Start(Tmatr m, int32_t n) {
  Stop();
  auto job = std::make_unique<Job>();
  job->id = ++lastId_;
  Job* raw = job.get();
  // The thread owns the matrix; the job outlives the thread (Stop and
  // Deliver join it before the job goes).
  job->thread = std::thread([this, raw, id = job->id, m = std::move(m), n, computation = computation_] {
    const ExactMonitor monitor = [raw](const ExactProgress&) { return !raw->stop.load(); };
    ExactOutcome outcome;
    try {
      outcome = ComputeExactOutcome(m, n, computation, monitor);
    } catch (const ExactCancelled&) {
      return;
    }
    if (raw->stop.load()) return;
    // Queued to this object's thread; a job stopped before it arrives is no
    // longer job_, and the call does nothing.
    QMetaObject::invokeMethod(this, [this, id, outcome] { Deliver(id, outcome); }, Qt::QueuedConnection);
  });
  job_ = std::move(job);
}

void BackgroundExact::Stop() {
  if (!job_) return;
  job_->stop = true;
  if (job_->thread.joinable()) job_->thread.join();
  job_.reset();
}

void BackgroundExact::Deliver(uint64_t id, const ExactOutcome& outcome) {
  if (!job_ || job_->id != id) return;
  job_->thread.join();  // it ends right after queueing this
  job_.reset();
  emit Finished(outcome);
}

}  // namespace detcalc
