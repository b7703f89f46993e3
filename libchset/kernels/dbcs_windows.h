// Decoding double-byte text (ASCII and pairs of a lead byte and a trail byte)
// a 32-byte vector window at a time (AVX2), or 64 bytes (AVX-512), for the
// EUC, Shift_JIS and CP949 kinds of encodings.
//
// A window is classified at once: the bytes that may begin a pair (the lead
// ranges), and among them, in each run of such bytes, those at even offsets
// from the run's start are the leads.  (The byte after one that cannot lead
// always begins a character: it follows an ASCII byte or a trail.)  Every
// other byte that is not a trail must be ASCII.  The pairs are looked up in
// a flat table of 65536 16-bit cells, by gathers, and the values (ASCII
// bytes and looked-up pairs) packed in order.  Anything else (another
// byte above 0x7F outside a pair, an unmapped pair) ends the run after the
// values before it, and the codec's scalar loop takes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace chset {

// The bytes taken, the values written (exactly those: nothing past them is
// changed), and how many bytes past the end of the run no window is worth
// trying from (0 when the run ended for want of input or room).
struct DbcsWindowRun {
  size_t consumed;
  size_t produced;
  size_t skip;
};

// The windows read 33 bytes.  They take no more values than there is room
// for, and are worth trying with room for eight.
constexpr size_t kDbcsWindowInput = 33;
constexpr size_t kDbcsWindowRoom = 8;

// Fills ROW[trail] with the value of each pair LEAD TRAIL as the codec's
// scalar loop decodes it at the start of a character, or 0 when that loop
// does not take it as one character of two bytes; false when a value lies
// above U+FFFF.
using DbcsRowFn = bool (*)(uint8_t lead, uint16_t *row);

// The row function of PAIR, a function of the lead and the trail giving the
// value or 0, inlined in the loop over the trails.
template <auto Pair>
bool dbcs_row(uint8_t lead, uint16_t *row) {
  for (unsigned trail = 0; trail < 256; trail++) {
    const char32_t c = Pair(lead, static_cast<uint8_t>(trail));
    if (c > 0xFFFF) return false;
    row[trail] = static_cast<uint16_t>(c);
  }
  return true;
}

// One encoding's windows: its lead ranges and the flat table, built on first
// use from ROW.
class DbcsWindows {
 public:
  constexpr DbcsWindows(DbcsRowFn row, uint8_t lo1, uint8_t hi1, uint8_t lo2, uint8_t hi2)
      : row_(row), lo1_(lo1), hi1_(hi1), lo2_(lo2), hi2_(hi2) {}

  // Whether the windows may be used now for a call with INLEN bytes of
  // input and room for CAP values: enough for a window, the processor has
  // AVX2 and BMI2, the fast paths are on, every pair's value lies below
  // U+10000, and the decoder has had enough text in all that the table is
  // worth building (a short text is decoded sooner without).  A call counts
  // for the bytes it takes at least when it meets no flaw: INLEN or CAP, the
  // fewer.
  bool usable(size_t inlen, size_t cap) const {
    if (inlen < kDbcsWindowInput || cap < kDbcsWindowRoom || !available()) return false;
    if (!built_.load(std::memory_order_acquire)) {
      const size_t taken = inlen < cap ? inlen : cap;
      if (offered_.fetch_add(taken, std::memory_order_relaxed) + taken < kWarmUp) return false;
      std::call_once(once_, [this] { build(); });
    }
    return cells_.load(std::memory_order_acquire) != nullptr;
  }

  // The run of windows from IN (at a character boundary); START, when not
  // null, receives BASE plus the offset of each value's first byte.  Only
  // when usable().
  DbcsWindowRun run(const uint8_t *in, size_t inlen, char32_t *out, size_t *start, size_t base,
                    size_t cap) const;

 private:
  static constexpr size_t kWarmUp = 16384;
  static bool available();
  void build() const;

  DbcsRowFn row_;
  uint8_t lo1_, hi1_, lo2_, hi2_;
  mutable std::once_flag once_;
  mutable std::atomic<const uint16_t *> cells_{nullptr};
  mutable std::atomic<bool> built_{false};
  mutable std::atomic<size_t> offered_{0};
};

// The widest windows used from now on, for the whole process: 1 the 32-byte
// ones (AVX2), 2 also the 64-byte ones (AVX-512) where the processor has
// them (the default).  Tests hold each against the scalar loop.
void set_dbcs_windows_level(int level);

// The step of a decode loop that hands the text from IN + I on to WINDOWS
// (null: none) when they are worth trying there: whether it did, with I and
// K moved past what they took and RETRY past what they will not take.
inline bool take_windows(const DbcsWindows *windows, const uint8_t *in, size_t inlen, char32_t *out,
                         size_t *start, size_t cap, size_t &i, size_t &k, size_t &retry) {
  if (!windows || i < retry || inlen - i < kDbcsWindowInput || cap - k < kDbcsWindowRoom) return false;
  const DbcsWindowRun run = windows->run(in + i, inlen - i, out + k, start ? start + k : nullptr, i, cap - k);
  i += run.consumed;
  k += run.produced;
  retry = i + run.skip;
  return true;
}

}  // namespace chset
