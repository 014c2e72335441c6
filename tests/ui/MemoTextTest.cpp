// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The memo's text (ui/MemoText.cpp): what the decoder makes of a file's
// bytes, whatever the chunks they arrive in; long lines broken for display;
// files too large for the text box refused.
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

#include "tests/support/MemoTextFromFile.h"
#include "tests/ui/WindowFixture.h"
#include "matrix/TextLoad.h"
#include "ui/MemoText.h"

using namespace detcalc::testing;

class MemoTextTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void memoText_data();
  void memoText();
  void memoTextInChunks_data();
  void memoTextInChunks();
  void lineBreaksAgreeWithLineCounter_data();
  void lineBreaksAgreeWithLineCounter();
  void displayBreaksInChunks_data();
  void displayBreaksInChunks();
  void longLines_data();
  void longLines();
  void breakAcrossReadChunks_data();
  void breakAcrossReadChunks();
  void oversizedFileRefusedUnread();
};

void MemoTextTest::initTestCase() { KeepSizeHintWarningsOut(); }

void MemoTextTest::memoText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ascii") << QByteArray("1 2\r\n3 4\r\n") << "1 2\n3 4\n";
  QTest::newRow("utf-8") << QByteArray("\xD0\x96 \xE2\x82\xAC \xF0\x9F\x98\x80")
                         << QString::fromUtf8("Ж € 😀");
  QTest::newRow("byte-order mark kept") << QByteArray(
                                               "\xEF\xBB\xBF"
                                               "1")
                                        << QChar(0xFEFF) + QString("1");
  QTest::newRow("latin-1 bytes") << QByteArray("caf\xE9 \xFF") << QString::fromUtf8("café ÿ");
  QTest::newRow("cp1252 range") << QByteArray("\x80\x93\x94") << QString::fromUtf8("€“”");
  QTest::newRow("undefined in cp1252") << QByteArray("\x81") << QString(QChar(0xFFFD));
  QTest::newRow("truncated sequence") << QByteArray("\xE2\x82") << QString::fromUtf8("â‚");
  QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QString::fromUtf8("À¯");
  QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QString::fromUtf8("í\u00A0€");
  QTest::newRow("valid after invalid") << QByteArray("\xFF\xC3\xA9") << QString::fromUtf8("ÿé");
  QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
  QTest::newRow("lone CR") << QByteArray("a\rb") << "a\nb";
  QTest::newRow("every break") << QByteArray("a\r\nb\nc\rd\n\re") << "a\nb\nc\nd\n\ne";
  QTest::newRow("invalid then CR LF") << QByteArray("\xF0\x9F\r\n") << QString::fromUtf8("ðŸ\n");
  // Runs of plain bytes longer than the decoder's widest step, each ended by
  // another kind of byte at another place.
  static const char kLongRuns[] =
      "0123456789 -1234\xC3\xA9"
      "0123456789 -12345\x80"
      "0123456789 -123456789 -12345678\r\n"
      "0123456789 -123456789 -123456789 \xFF"
      "0123456789 -123456789 -1234567\r"
      "0123456789 -1234\0";
  QTest::newRow("long runs") << QByteArray(kLongRuns, sizeof kLongRuns - 1)
                             << QString::fromUtf8(
                                    "0123456789 -1234é"
                                    "0123456789 -12345€"
                                    "0123456789 -123456789 -12345678\n"
                                    "0123456789 -123456789 -123456789 ÿ"
                                    "0123456789 -123456789 -1234567\n"
                                    "0123456789 -1234") +
                                    QChar(0);
}

void MemoTextTest::memoText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  QCOMPARE(detcalc::testing::MemoTextFromFile(bytes.toStdString()), shown);
}

void MemoTextTest::memoTextInChunks_data() { memoText_data(); }

// The same text whatever the chunks the file arrives in: cut in two at every
// place, and byte by byte.
void MemoTextTest::memoTextInChunks() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, shown);
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    detcalc::MemoTextDecoder decoder;
    QString text;
    decoder.Feed(bytes.constData(), size_t(cut), text);
    decoder.Feed(bytes.constData() + cut, size_t(bytes.size() - cut), text);
    decoder.Finish(text);
    QCOMPARE(text, shown);
  }
  detcalc::MemoTextDecoder decoder;
  QString text;
  for (char c : bytes) decoder.Feed(&c, 1, text);
  decoder.Finish(text);
  QCOMPARE(text, shown);
}

void MemoTextTest::lineBreaksAgreeWithLineCounter_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("no break") << QByteArray("1 2");
  QTest::newRow("LF") << QByteArray("1 2\n3 4");
  QTest::newRow("LF at the end") << QByteArray("1 2\n3 4\n");
  QTest::newRow("CR") << QByteArray("1 2\r3 4");
  QTest::newRow("CR at the end") << QByteArray("1 2\r3 4\r");
  QTest::newRow("CR LF") << QByteArray("1 2\r\n3 4");
  QTest::newRow("CR LF at the end") << QByteArray("1 2\r\n3 4\r\n");
  QTest::newRow("LF CR is two") << QByteArray("1\n\r2");
  QTest::newRow("CR CR LF is two") << QByteArray("1\r\r\n2");
  QTest::newRow("breaks alone") << QByteArray("\n\r\n\r\r\n\n");
  QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\n\re");
  QTest::newRow("mixed, break at the end") << QByteArray("a\r\nb\nc\rd\n\re\r\n");
  static const char kOddBytes[] = "\xF0\x9F\r\n\xE9\0\r\xC3\xA9\n";
  QTest::newRow("not UTF-8 and NUL beside the breaks") << QByteArray(kOddBytes, sizeof kOddBytes - 1);
}

// The memo's decoder finds its own line breaks, as it decodes the text into
// the text box; they are the breaks of the one rule, LineCounter
// (matrix/TextLoad.cpp), however the bytes are cut into chunks. Its size
// with CR LF breaks, which the memo's capacity is measured in, counts the
// same breaks.
void MemoTextTest::lineBreaksAgreeWithLineCounter() {
  QFETCH(QByteArray, bytes);
  qsizetype breakBytes = 0;
  for (char c : bytes) breakBytes += c == '\r' || c == '\n';
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    detcalc::MemoTextDecoder decoder;
    detcalc::LineCounter counter;
    QString text;
    for (const auto& [from, size] : {std::pair(qsizetype{0}, cut), std::pair(cut, bytes.size() - cut)}) {
      decoder.Feed(bytes.constData() + from, size_t(size), text);
      counter.Feed(bytes.constData() + from, size_t(size));
    }
    decoder.Finish(text);
    const qsizetype breaks = text.count(QLatin1Char('\n'));
    QCOMPARE(breaks, qsizetype(counter.NextLine() - 1));
    const qsizetype lines = breaks + (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) ? 1 : 0);
    QCOMPARE(lines, qsizetype(counter.Count()));
    QCOMPARE(decoder.CrLfSize(), uint64_t(bytes.size() - breakBytes + 2 * breaks));
  }
}

void MemoTextTest::displayBreaksInChunks_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("numbers and blanks") << QString("12 -3 ").repeated(100);
  QTest::newRow("no blank at all") << QString("0").repeated(500);
  QTest::newRow("characters beyond 16 bits") << QString("3 \U0001F600").repeated(120);
}

// A long line that arrives in two chunks is broken for display where it is
// broken when it arrives whole, wherever the cut falls, as long as the open
// tail of the first part is kept for the second. Decoded into two separate
// strings, it is still broken within the limit and nothing is lost, and the
// second part never looks back into the first string (the sanitizer build
// sees any such read).
void MemoTextTest::displayBreaksInChunks() {
  QFETCH(QString, line);
  const QByteArray bytes = line.toUtf8();
  constexpr qsizetype kMaxLine = 128;
  QString whole;
  {
    detcalc::MemoTextDecoder decoder(kMaxLine);
    decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
    decoder.Finish(whole);
  }
  QVERIFY(whole.count('\n') >= 3);
  for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
    const char* const second = bytes.constData() + cut;
    const size_t secondSize = size_t(bytes.size() - cut);
    {
      detcalc::MemoTextDecoder decoder(kMaxLine);
      QString piece;
      decoder.Feed(bytes.constData(), size_t(cut), piece);
      const qsizetype ready = piece.size() - decoder.OpenTail();
      QString shown = piece.left(ready);
      piece.remove(0, ready);
      decoder.Feed(second, secondSize, piece);
      decoder.Finish(piece);
      shown += piece;
      QCOMPARE(shown, whole);
    }
    detcalc::MemoTextDecoder decoder(kMaxLine);
    QString first;
    QString rest;
    decoder.Feed(bytes.constData(), size_t(cut), first);
    decoder.Feed(second, secondSize, rest);
    decoder.Finish(rest);
    QString shown = first + rest;
    for (const QString& row : shown.split('\n')) QVERIFY2(row.size() <= kMaxLine, qPrintable(row));
    QCOMPARE(shown.remove('\n'), line);
  }
}

void MemoTextTest::longLines_data() {
  QTest::addColumn<QString>("unit");  // repeated to make one long line
  QTest::addColumn<int>("repeat");
  QTest::addColumn<QString>("label");
  // An order-1 matrix whose one line goes on far beyond any real row.
  QTest::newRow("numbers and blanks") << "7 " << 400000 << "7";
  QTest::newRow("no blank at all") << "0" << 300000 << "0";
  QTest::newRow("two-byte characters") << "5 \u00e9" << 200000 << "5";
  QTest::newRow("characters beyond 16 bits") << "3 \U0001F600" << 150000 << "3";
}

// A line far longer than any matrix row is shown broken into lines of at most
// kMemoDisplayLine characters, which is what a key press lays out again;
// nothing of the text is lost or changed, and the matrix is the file's.
void MemoTextTest::longLines() {
  QFETCH(QString, unit);
  QFETCH(int, repeat);
  QFETCH(QString, label);
  Fixture f;
  const QString line = unit.repeated(repeat);
  f.open(f.write("long.txt", (line + "\n").toStdString()));
  QCOMPARE(f.state.Order, 1);

  QTextDocument* doc = f.form->memo1->document();
  QVERIFY(doc->blockCount() > 2);
  // The loaded text is shown like the first: the form's font, wrapped.
  QCOMPARE(doc->defaultFont(), f.form->memo1->font());
  QCOMPARE(doc->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Laid out as memo1 shows it: the first line wraps into several rows.
  QVERIFY(doc->documentLayout()->blockBoundingRect(doc->firstBlock()).height() >
          2 * QFontMetrics(f.form->memo1->font()).height());
  QVERIFY(!doc->isModified());
  QString joined;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QVERIFY2(b.length() - 1 <= detcalc::kMemoDisplayLine, qPrintable(QString::number(b.length())));
    // Broken after a blank when there is one near the limit.
    if (unit.contains(' ') && b.next().isValid() && b.next().length() > 1) QVERIFY(b.text().endsWith(' '));
    joined += b.text();
  }
  QCOMPARE(joined, line);
  // Broken where they are when the file is decoded at once, whatever chunks
  // it was read in.
  const QString text = f.form->memo1->toPlainText();
  {
    const QByteArray bytes = (line + "\n").toUtf8();
    detcalc::MemoTextDecoder decoder(detcalc::kMemoDisplayLine);
    QString whole;
    decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
    decoder.Finish(whole);
    QCOMPARE(text, whole);
  }
  // Never between the halves of a character beyond 16 bits.
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    QVERIFY(!(text[i].isHighSurrogate() && text[i + 1] == QChar('\n')));

  // Typing works on the broken text, and the window carries on.
  f.form->memo1->setFocus();
  QTest::keyClick(f.form->memo1, Qt::Key_X);
  QCOMPARE(f.form->memo1->document()->characterCount(), doc->characterCount());
  f.execute();
  QCOMPARE(f.form->Label1->text(), label);
  QVERIFY(f.catcher.boxes.empty());
}

void MemoTextTest::breakAcrossReadChunks_data() {
  QTest::addColumn<int>("blankAt");
  // A line of digits is broken every kMemoDisplayLine characters, so one
  // break falls at each power of two from there on: whatever such size the
  // file is read in, one of these puts a break at the start of a chunk and
  // the only blank just before it.
  for (int kib : {128, 256, 512, 1024})
    QTest::newRow(qPrintable(QString("%1 KiB").arg(kib))) << kib * 1024 - 10;
}

// A display break that falls right at the start of a chunk of the file still
// goes after the blank just before it, where it goes when the file is
// decoded at once.
void MemoTextTest::breakAcrossReadChunks() {
  QFETCH(int, blankAt);
  Fixture f;
  QString line(blankAt + 100000, QChar('4'));
  line[blankAt] = QChar(' ');
  const QByteArray bytes = line.toLatin1() + '\n';
  f.open(f.write("long.txt", bytes.toStdString()));
  detcalc::MemoTextDecoder decoder(detcalc::kMemoDisplayLine);
  QString whole;
  decoder.Feed(bytes.constData(), size_t(bytes.size()), whole);
  decoder.Finish(whole);
  QVERIFY(whole.contains(" \n"));
  QCOMPARE(f.form->memo1->toPlainText(), whole);
  QVERIFY(f.catcher.boxes.empty());
}

// Refused from its size alone: not a byte of it is read.
void MemoTextTest::oversizedFileRefusedUnread() {
  Fixture f;
  const std::string huge = f.cwd.write("huge.txt", "");
  std::filesystem::resize_file(huge, uint64_t{8} << 30);  // sparse
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  QVERIFY(watch >= 0);
  QVERIFY(::inotify_add_watch(watch, huge.c_str(), IN_ACCESS) >= 0);
  f.open(QString::fromStdString(huge));
  char buffer[4096];
  const ssize_t got = ::read(watch, buffer, sizeof buffer);
  ::close(watch);
  QCOMPARE(got, ssize_t{-1});  // no read happened
  QCOMPARE(int(f.catcher.boxes.size()), 1);
  QCOMPARE(f.catcher.boxes[0].text, QString("Text exceeds memo capacity."));
  QCOMPARE(f.form->memo1->toPlainText(), kMemoStart);
}

int main(int argc, char** argv) { return RunWindowTests<MemoTextTest>(argc, argv); }

#include "MemoTextTest.moc"
