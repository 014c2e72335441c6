// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The text memo1 shows for a file's bytes: every line break (LF, CR LF, lone
// CR: the breaks of LineCounter, matrix/TextLoad.h) becomes "\n"; the decoder
// finds them itself, in the one pass that turns them into text.
// MemoTextTest's lineBreaksAgreeWithLineCounter holds the two together.
// Valid UTF-8 is decoded, and every byte that is not part of a valid UTF-8
// sequence is shown as its Windows-1252 character (U+FFFD for the five bytes
// that code page leaves undefined), so no byte of the file is ever dropped.
// A byte-order mark is file content and is kept (as U+FEFF).
#pragma once

#include <QFont>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "matrix/TextLoad.h"

namespace detcalc {

// Largest text memo1 takes, in bytes of the loaded text with CR LF line
// breaks. A larger file is refused with "Text exceeds memo capacity", from its
// size before anything is read when the file alone is larger: beyond this the
// text box would need gigabytes.
inline constexpr uint64_t kMemoCapacity = 64u * 1024u * 1024u;

// Lines of the file longer than this many characters are shown broken into
// lines of at most this length (see MemoTextDecoder): far above any matrix
// row a person keeps in a text file, and short enough that typing in the
// text box stays quick.
inline constexpr qsizetype kMemoDisplayLine = 32 * 1024;

// Decodes bytes arriving in chunks of any size, straight into one QString:
// line breaks and UTF-8 sequences split between chunks are handled, and no
// copy of the whole text is made on the way.
class MemoTextDecoder {
 public:
  // With `maxLineChars` above 0, a line longer than that is broken into
  // shorter ones for display (after a blank near the limit when there is
  // one): the text box lays out one line as a whole on every key press, so
  // a line of megabytes would make every key press wait for its layout. The
  // blank is looked for only in the `out` of the current call: text the
  // caller has already taken away is never looked at again.
  explicit MemoTextDecoder(qsizetype maxLineChars = 0) : maxLine_(maxLineChars) {}

  // Appends the text of the next chunk to `out`.
  void Feed(const char* data, size_t size, QString& out);
  // Ends the input: a sequence cut short by the end of the file is shown
  // byte by byte.
  void Finish(QString& out);

  // How many characters at the end of the text so far a later display
  // break may still move onto a line of their own: the tail of an
  // unfinished long line. A caller that hands the text on chunk by chunk
  // keeps these at the start of the next `out`; then the breaks fall where
  // they would for the whole text at once.
  qsizetype OpenTail() const;

  // Size of the bytes fed so far with every line break counted as CR LF.
  uint64_t CrLfSize() const { return crlfSize_; }

 private:
  void Append(char16_t c, char16_t*& w);
  void BreakIfFull(int units, char16_t*& w);
  void Emit(const unsigned char* p, const unsigned char* end, bool final, QString& out);

  qsizetype maxLine_;
  qsizetype lineLength_ = 0;      // characters since the last line break
  char16_t* outStart_ = nullptr;  // start of the current call's `out`
  bool pendingCr_ = false;        // the last byte fed was CR
  unsigned char held_[4] = {};    // start of a UTF-8 sequence cut by the chunk's end
  int heldCount_ = 0;
  uint64_t crlfSize_ = 0;
};

// Builds memo1's next document while the file is read: each chunk is
// decoded into one small reused string and appended to the document, so the
// document's own text is the only copy of the whole text, and the only fresh
// memory Open touches. A file too large for memo1 is refused with
// "Text exceeds memo capacity" as soon as that is known: from its size
// before reading, or while reading.
class MemoBuilder : public LoadSink {
 public:
  explicit MemoBuilder(const QFont& font);

  void Size(uint64_t bytes) override;
  void Chunk(const char* data, size_t size) override;
  // The document, once the whole file has been fed.
  std::unique_ptr<QTextDocument> Finish();

 private:
  // Puts the first `count` characters of piece_ into the document.
  void Append(qsizetype count);

  std::unique_ptr<QTextDocument> doc_;
  QTextCursor cursor_;
  MemoTextDecoder decoder_;
  QString piece_;
  bool holdBack_ = false;
};

}  // namespace detcalc
