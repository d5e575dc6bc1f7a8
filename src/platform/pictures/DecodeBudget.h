#pragma once
// One budget of memory for every picture decoding of the process, whatever thread it runs on:
// the photo slots' decodings at once on the thread pool (Other Images draws 16), the report
// copies and views. A decoding reserves what it will ask before it starts and waits while
// the others hold too much of it, so what decodes at once never asks more than
// kDecodeBudgetBytes, the memory one picture may take; a decoding that alone asks more (a
// progressive JPEG's coefficients beside its picture) waits for the others and then runs
// alone. Measured without it: 16 rows of a 35-byte GIF of a 5000 x 5000 screen at once held
// 707 MB, and 16 pictures the checks admit at 956 MB each would ask 7.6 GB. With it (Release,
// 8 threads, peak memory added): the 35-byte GIFs 620-708 MB (they fit the budget 8 at a
// time), 16 flat GIFs of 8000 x 8000 742 MB where plain readers on the pool took 1,776 MB.
//
// Nothing that holds a share waits on what the waiters hold up. The slots decode on a pool of
// the program's own (decodePool), not on Qt's global one, on which Qt's readers and pictures
// smooth-scale and convert and whose work they wait for, also while a decoding holds its
// share: slot decodings waiting there for that share would leave it no thread (a hang at no
// processor time). And a decoding on the window's thread never waits: it takes its share at
// once, over the budget if need be, and the pool's decodings wait for it, so the window answers
// whatever the slots decode, and what decodes at once asks at most one picture more. Measured
// (Release, 8 cores shared with other work): a slot's paint took 41-54 ms while 16 slots
// decoded (19 ms with none), 5.7-31 s with plain readers filling Qt's pool; 16 previews of a
// 200 MP photo, reserving their 1/8 decoding, all decode at once, 882 MB reserved and 344 MB
// used at the peak (reserving the whole picture made them take turns: 30.4 s against 13.5 s).
#include <QtGlobal>

class QThreadPool;

#include "platform/pictures/Pictures.h"

namespace platform {

inline constexpr qint64 kDecodeBudgetBytes = kMaxPicturePixels * 4;

// The pool the slots' background decodings run on: a thread fewer than the cores.
QThreadPool& decodePool();

// Holds `bytes` of the budget from its construction, which waits for them (but on the
// window's thread), to its end.
class DecodeReservation {
 public:
  explicit DecodeReservation(qint64 bytes);
  ~DecodeReservation();
  DecodeReservation(const DecodeReservation&) = delete;
  DecodeReservation& operator=(const DecodeReservation&) = delete;

 private:
  qint64 bytes_ = 0;
};

// The most the decodings at once have held since the last reset, in bytes as they asked.
qint64 decodeBudgetHighWater();
void resetDecodeBudgetHighWater();
// For tests: how many decodings wait for their share now.
int decodingsWaiting();
// For tests: how many decodings have begun on the window's thread since the process started.
int decodingsOnWindowThread();

// For tests: a budget of `bytes` instead of kDecodeBudgetBytes while it lives.
class ScopedDecodeBudget {
 public:
  explicit ScopedDecodeBudget(qint64 bytes);
  ~ScopedDecodeBudget();
  ScopedDecodeBudget(const ScopedDecodeBudget&) = delete;
  ScopedDecodeBudget& operator=(const ScopedDecodeBudget&) = delete;

 private:
  qint64 before_;
};

}  // namespace platform
