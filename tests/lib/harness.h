// A conversion run every way a caller may drive the library, for vectors of
// any encoding: one call then the flush; the input split at every byte
// boundary, carrying an incomplete rest to the second call as a stream
// converter does; and the output offered in windows of every size, with
// guard bytes around each window.  Every way must give the same output,
// the same error and error position, and the same characters to the hook
// (one call per character in the one-shot conversion, runs of characters to
// a run hook in the others).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace chset_test {

enum class Mode {
  stop,      // the first invalid or unconvertible item stops the conversion
  discard,   // CHSET_SET_DISCARD_ILSEQ
  fallback,  // fallbacks that write "[XX]" for each invalid byte and
             // "<U+XXXX>" for an unconvertible character
};

const char *mode_name(Mode m);

struct Result {
  std::string out;             // every byte written, the flush's included
  int err = 0;                 // 0, EILSEQ or EINVAL
  size_t pos = 0;              // input offset at which the conversion stopped
  bool flush_failed = false;   // EINVAL came from the flush
  size_t irreversible = 0;     // summed over the calls
  std::vector<uint32_t> hooked;  // what the hook saw, in order
  bool operator==(const Result &) const = default;
};

// One call with ample output, then the flush (when the call succeeded).
Result convert_once(const char *from, const char *to, const std::string &input,
                    Mode mode = Mode::stop);

// Runs every path, records a GoogleTest failure for each disagreement with
// the one-shot, and returns the one-shot result.
Result convert_all_ways(const char *from, const char *to, const std::string &input,
                        Mode mode = Mode::stop);

// "41 c3a9" -> "\x41\xc3\xa9"; spaces are ignored.
std::string from_hex(const char *hex);
std::string to_hex(const std::string &bytes);
// Code points as UTF-32BE bytes, and back.
std::string utf32be(const std::vector<uint32_t> &cps);
std::vector<uint32_t> code_points(const char *hex_list);  // "41 10FFFF"

std::string describe(const Result &r);

}  // namespace chset_test
