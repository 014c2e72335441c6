// SPDX-FileCopyrightText: 2026 The detcalc developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/MemoText.h"

#include <QPlainTextDocumentLayout>
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "matrix/Errors.h"
#include "matrix/ResultCodes.h"

namespace detcalc {

namespace {

// Windows-1252 for 0x80..0x9F; 0 where the code page defines no character.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252(unsigned char b) {
  if (b < 0x80 || b >= 0xA0) return b;
  const char16_t c = kCp1252High[b - 0x80];
  return c != 0 ? c : char16_t{0xFFFD};
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting at p (lead byte >= 0x80) when it is
// valid; 0 when it is not; -1 when the bytes up to `end` are a valid start
// of a sequence that continues beyond it.
int SequenceLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  int len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  const ptrdiff_t have = std::min<ptrdiff_t>(end - p, len);
  if (have >= 2 && (p[1] < lo || p[1] > hi)) return 0;
  for (ptrdiff_t i = 2; i < have; ++i)
    if (!IsContinuation(p[i])) return 0;
  return have < len ? -1 : len;
}

// Copies the bytes from p up to `stop` or the first byte >= 0x80 to `out`,
// one UTF-16 unit each; returns where it stopped. `out` has room for one unit
// per byte up to `stop`.
const unsigned char* WidenAscii(const unsigned char* p, const unsigned char* stop, char16_t* out) {
#if defined(__SSE2__)
  // Sixteen at a time: the bulk of a matrix file, between its line breaks.
  const __m128i zero = _mm_setzero_si128();
  while (stop - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(bytes) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    p += 16;
    out += 16;
  }
#endif
  while (p < stop && *p < 0x80) *out++ = *p++;
  return p;
}

// How far back a display break looks for a blank to break after.
constexpr qsizetype kBreakLookBack = 256;

}  // namespace

qsizetype MemoTextDecoder::OpenTail() const {
  return maxLine_ > 0 ? std::min(lineLength_, std::min(kBreakLookBack, maxLine_ / 4)) : 0;
}

void MemoTextDecoder::Append(char16_t c, char16_t*& w) {
  BreakIfFull(1, w);
  *w++ = c;
  ++lineLength_;
}

void MemoTextDecoder::BreakIfFull(int units, char16_t*& w) {
  if (maxLine_ > 0 && lineLength_ + units > maxLine_) {
    // Break after the last blank of the line's tail, or here.
    // The line may have begun in text already handed on.
    char16_t* const lineStart = w - std::min<qsizetype>(lineLength_, w - outStart_);
    char16_t* const from = std::max(lineStart, w - std::min(kBreakLookBack, maxLine_ / 4));
    char16_t* at = w;
    for (char16_t* q = w; q > from; --q) {
      if (q[-1] == u' ' || q[-1] == u'\t') {
        at = q;
        break;
      }
    }
    std::memmove(at + 1, at, static_cast<size_t>(w - at) * sizeof(char16_t));
    *at = u'\n';
    ++w;
    lineLength_ = w - at - 1;
  }
}

void MemoTextDecoder::Emit(const unsigned char* p, const unsigned char* end, bool final, QString& out) {
  // Room for the worst case: one character per byte (held bytes included),
  // plus the display breaks.
  const qsizetype old = out.size();
  const qsizetype bytes = static_cast<qsizetype>(end - p) + heldCount_;
  const qsizetype breaks = maxLine_ > 0 ? bytes / std::max<qsizetype>(1, maxLine_ - kBreakLookBack) + 2 : 0;
  out.resize(old + bytes + breaks);
  outStart_ = reinterpret_cast<char16_t*>(out.data());
  char16_t* w = outStart_ + old;

  // Decodes one character at q; returns the bytes used, 0 when the bytes up
  // to `stop` end inside a sequence that may still be completed.
  auto step = [&](const unsigned char* q, const unsigned char* stop) -> int {
    const unsigned char b = *q;
    if (b < 0x80) {
      if (b == '\n') {
        if (pendingCr_) {  // the second half of a CR LF
          pendingCr_ = false;
          return 1;
        }
        crlfSize_ += 2;
        *w++ = u'\n';
        lineLength_ = 0;
        return 1;
      }
      pendingCr_ = b == '\r';
      if (pendingCr_) {
        crlfSize_ += 2;
        *w++ = u'\n';
        lineLength_ = 0;
        return 1;
      }
      crlfSize_ += 1;
      Append(b, w);
      return 1;
    }
    pendingCr_ = false;
    const int len = SequenceLength(q, stop);
    if (len < 0 && !final) return 0;
    if (len <= 0) {
      crlfSize_ += 1;
      Append(Cp1252(b), w);
      return 1;
    }
    char32_t cp = b & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) cp = (cp << 6) | (q[i] & 0x3F);
    crlfSize_ += static_cast<uint64_t>(len);
    if (QChar::requiresSurrogates(cp)) {
      BreakIfFull(2, w);  // both halves on one line
      *w++ = QChar::highSurrogate(cp);
      *w++ = QChar::lowSurrogate(cp);
      lineLength_ += 2;
    } else {
      Append(static_cast<char16_t>(cp), w);
    }
    return len;
  };

  // A sequence cut by the previous chunk's end, completed from this one.
  if (heldCount_ > 0) {
    unsigned char joined[8];
    const int take = static_cast<int>(std::min<ptrdiff_t>(end - p, 3));
    std::memcpy(joined, held_, static_cast<size_t>(heldCount_));
    std::memcpy(joined + heldCount_, p, static_cast<size_t>(take));
    const int joinedCount = heldCount_ + take;
    int at = 0;
    while (at < heldCount_) {
      const int used = step(joined + at, joined + joinedCount);
      if (used == 0) break;
      at += used;
    }
    if (at < heldCount_) {  // still incomplete: every byte of this chunk is held too
      std::memmove(held_, joined + at, static_cast<size_t>(joinedCount - at));
      heldCount_ = joinedCount - at;
      p = end;
    } else {
      p += at - heldCount_;
      heldCount_ = 0;
    }
  }

  // Plain ASCII runs, the bulk of a matrix file, are widened in one go; the
  // next CR and LF are found with memchr and kept until passed.
  auto find = [end](const unsigned char* from, unsigned char c) {
    const void* hit = std::memchr(from, c, static_cast<size_t>(end - from));
    return hit != nullptr ? static_cast<const unsigned char*>(hit) : end;
  };
  const unsigned char* cr = find(p, '\r');
  const unsigned char* lf = find(p, '\n');
  while (p < end) {
    if (cr < p) cr = find(p, '\r');
    if (lf < p) lf = find(p, '\n');
    const unsigned char* stop = std::min(cr, lf);
    if (maxLine_ > 0) stop = std::min(stop, p + std::max<ptrdiff_t>(0, maxLine_ - lineLength_));
    const unsigned char* const q = WidenAscii(p, stop, w);
    if (q != p) {
      const ptrdiff_t n = q - p;
      w += n;
      crlfSize_ += static_cast<uint64_t>(n);
      lineLength_ += n;
      pendingCr_ = false;
      p = q;
      if (p == end) break;
    }
    const int used = step(p, end);
    if (used == 0) {  // the start of a sequence that the next chunk completes
      heldCount_ = static_cast<int>(end - p);
      std::memcpy(held_, p, static_cast<size_t>(heldCount_));
      break;
    }
    p += used;
  }
  out.resize(w - reinterpret_cast<char16_t*>(out.data()));
}

void MemoTextDecoder::Feed(const char* data, size_t size, QString& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  Emit(p, p + size, false, out);
}

void MemoTextDecoder::Finish(QString& out) {
  if (heldCount_ == 0) return;
  unsigned char rest[4];
  const int count = heldCount_;
  std::memcpy(rest, held_, static_cast<size_t>(count));
  heldCount_ = 0;
  Emit(rest, rest + count, true, out);
}

namespace {

[[noreturn]] void ExceedsCapacity() { throw ELoadError("Text exceeds memo capacity"); }

}  // namespace

MemoBuilder::MemoBuilder(const QFont& font)
    : doc_(std::make_unique<QTextDocument>()), decoder_(kMemoDisplayLine) {
  doc_->setDocumentLayout(new QPlainTextDocumentLayout(doc_.get()));
  doc_->setDefaultFont(font);
  doc_->setUndoRedoEnabled(false);
  cursor_ = QTextCursor(doc_.get());
  // One edit for the whole load: otherwise each insertion ends by laying
  // out the line the cursor stops in (a whole wrapped line of numbers,
  // shaped for nothing, since the next chunk continues it), and the
  // document's layout hears of every chunk on its own.
  cursor_.beginEditBlock();
}

void MemoBuilder::Size(uint64_t bytes) {
  // The text is never shorter than the file.
  if (bytes > kMemoCapacity) ExceedsCapacity();
  // Above half the capacity, the line breaks (CR LF counts two bytes) may
  // still take the text beyond it: such a file is decoded whole first and
  // only then put into the document, so that it is refused before the
  // document spends its time on lines that are never shown.
  holdBack_ = bytes > kMemoCapacity / 2;
  if (holdBack_) piece_.reserve(static_cast<qsizetype>(bytes + bytes / 64 + 64));
}

void MemoBuilder::Chunk(const char* data, size_t size) {
  decoder_.Feed(data, size, piece_);
  if (decoder_.CrLfSize() > kMemoCapacity) ExceedsCapacity();
  if (holdBack_) return;
  // The open tail of a long line stays for the next chunk, where a display
  // break may still move it; the string keeps its room.
  const qsizetype tail = decoder_.OpenTail();
  const qsizetype ready = piece_.size() - tail;
  Append(ready);
  std::memmove(piece_.data(), piece_.constData() + ready, static_cast<size_t>(tail) * sizeof(QChar));
  piece_.resize(tail);
}

std::unique_ptr<QTextDocument> MemoBuilder::Finish() {
  decoder_.Finish(piece_);
  Append(piece_.size());
  cursor_.endEditBlock();
  cursor_ = QTextCursor();
  return std::move(doc_);
}

void MemoBuilder::Append(qsizetype count) {
  if (count == piece_.size()) {
    if (count > 0) cursor_.insertText(piece_);
  } else if (count > 0) {
    cursor_.insertText(QString::fromRawData(piece_.constData(), count));
  }
}

}  // namespace detcalc
