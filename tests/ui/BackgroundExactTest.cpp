// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The exact value's outcome (ui/BackgroundExact.cpp), as the background
// computation tells it to the window.
#include <new>
#include <stdexcept>

#include "exact/ExactTypes.h"
#include "tests/ui/WindowFixture.h"
#include "ui/BackgroundExact.h"

using namespace detcalc::testing;

// Checks how ComputeExactOutcome turns a matrix, an amount of available memory and a computation
// into a kind and a text. Each row of exactOutcome_data names a matrix and a fault as strings;
// exactOutcome builds the real matrix from the one and swaps in a throwing computation for the
// other, then compares both parts of the outcome.
class BackgroundExactTest : public QObject {
  Q_OBJECT

 private slots:
  void exactOutcome_data();
  void exactOutcome();
};

void BackgroundExactTest::exactOutcome_data() {
  QTest::addColumn<QString>("matrix");
  QTest::addColumn<QString>("fault");
  QTest::addColumn<quint64>("available");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  using Kind = detcalc::ExactOutcome::Kind;
  const quint64 plenty = quint64(1) << 40;
  // The estimate for order 2, the order of both matrices, so the rows below can sit exactly on the
  // limit.
  const quint64 enough = detcalc::ExactMemoryBytes(2);
  // The determinant is 1 * 4 - 2 * 3 = -2, which fits 32 bits, so the outcome carries no text.
  QTest::newRow("cannot wrap") << "small"
                               << "" << plenty << int(Kind::Exact) << "";
  QTest::newRow("cannot wrap, no memory needed") << "small"
                                                 << "" << quint64(0) << int(Kind::Exact) << "";
  // 65536 * 65536 = 2^32 = 4294967296, which would wrap to 0 in 32 bits, so the full value is
  // expected as text.
  QTest::newRow("wraps") << "wraps"
                         << "" << plenty << int(Kind::Value) << "4294967296";
  QTest::newRow("just fits") << "wraps"
                             << "" << enough << int(Kind::Value) << "4294967296";
  // One byte below the estimate is already too little, while the row above passes with exactly the
  // estimate.
  QTest::newRow("does not fit") << "wraps"
                                << "" << enough - 1 << int(Kind::TooLarge) << "";
  // Memory looks plentiful here, so TooLarge can only come from the std::bad_alloc thrown during
  // the computation.
  QTest::newRow("runs out of memory") << "wraps"
                                      << "bad_alloc" << plenty << int(Kind::TooLarge) << "";
  // The exception's text has no full stop; the expected message ends with one.
  QTest::newRow("module missing") << "wraps"
                                  << "runtime_error" << plenty << int(Kind::Failed)
                                  << "Cannot load the module.";
}

// What the background computation tells the window, decided on its thread:
// the memory check comes only where a full computation is needed, and every
// failure becomes a message.
void BackgroundExactTest::exactOutcome() {
  QFETCH(QString, matrix);
  QFETCH(QString, fault);
  QFETCH(quint64, available);
  QFETCH(int, kind);
  QFETCH(QString, text);
  const detcalc::Tmatr m =
      matrix == "small" ? detcalc::Tmatr{{1, 2}, {3, 4}} : detcalc::Tmatr{{65536, 0}, {0, 65536}};
  // The real computation stays in place for rows with an empty fault.
  detcalc::BackgroundExact::Computation computation = detcalc::ExactDecimal;
  if (fault == "bad_alloc")
    computation = [](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&, uint64_t) -> std::string {
      throw std::bad_alloc();
    };
  if (fault == "runtime_error")
    computation = [](const detcalc::Tmatr&, int32_t, const detcalc::ExactMonitor&, uint64_t) -> std::string {
      throw std::runtime_error("Cannot load the module");
    };
  const detcalc::ExactOutcome outcome = detcalc::ComputeExactOutcome(m, 2, computation, {}, available);
  QCOMPARE(int(outcome.kind), kind);
  QCOMPARE(QString::fromStdString(outcome.text), text);
}

int main(int argc, char** argv) { return RunWindowTests<BackgroundExactTest>(argc, argv); }

#include "BackgroundExactTest.moc"
