// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact determinant of the label's result, worked out on a thread of its
// own so that the window stays responsive however long it takes. The
// commands themselves run on the window's thread; this only ever sees its
// own copy of the matrix, so the next Open or Execute may change the state
// while it works.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exact/ExactTypes.h"
#include "engine/Tmatr.h"

namespace detcalc {

// How one computation ended.
struct ExactOutcome {
  enum class Kind {
    Exact,     // the 32-bit value cannot have wrapped: it is the determinant
    Value,     // `text` is the determinant, in plain signed decimal
    TooLarge,  // the computation would not fit in the memory available
    Failed     // `text` is the error's message
  };
  Kind kind = Kind::Exact;
  std::string text;
};

class BackgroundExact : public QObject {
  Q_OBJECT
 public:
  // The computation itself once the 32-bit value may have wrapped, within
  // `available` bytes of memory: the program's is ExactDecimal
  // (lib/ExactValue.h).
  using Computation =
      std::function<std::string(const Tmatr& m, int32_t n, const ExactMonitor& monitor, uint64_t available)>;

  explicit BackgroundExact(Computation computation, QObject* parent = nullptr);
  ~BackgroundExact() override;  // stops a computation in flight

  // Starts on `m`'s top-left n x n block, which the computation owns; a
  // computation in flight is stopped first. Finished follows on this
  // object's thread, unless Stop comes first.
  void Start(Tmatr m, int32_t n);
  // Asks the computation in flight, if any, to stop, and returns at once: its
  // outcome is never delivered, and it ends at the exact method's next look
  // at its monitor, which the method takes often at every order.
  void Stop();
  // Waits until every stopped computation has ended and given back its
  // memory (before another allocates much, and before the object goes).
  void WaitForStopped();

 signals:
  void Finished(const detcalc::ExactOutcome& outcome);

 private:
  struct Job;
  void Deliver(uint64_t id, const ExactOutcome& outcome);

  const Computation computation_;
  std::shared_ptr<Job> job_;  // shared with the thread that runs it
  std::vector<std::shared_ptr<Job>> stopping_;
  uint64_t lastId_ = 0;
};

// The outcome of computing the exact determinant of m's top-left n x n block
// with `computation` on the calling thread, with `available` bytes of memory
// to spare (by default AvailableMemory()); ExactCancelled escapes when the
// monitor asks to stop.
ExactOutcome ComputeExactOutcome(const Tmatr& m, int32_t n, const BackgroundExact::Computation& computation,
                                 const ExactMonitor& monitor);
ExactOutcome ComputeExactOutcome(const Tmatr& m, int32_t n, const BackgroundExact::Computation& computation,
                                 const ExactMonitor& monitor, uint64_t available);

}  // namespace detcalc
