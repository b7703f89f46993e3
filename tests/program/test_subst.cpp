// The substitution fallbacks called directly, as the library calls them, and
// the set-up with and without -c.  The locale is "C": "char" is ASCII.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "check_run.h"
#include "program.h"

namespace {

// Exercises the substitution fallbacks and their set-up against the program's global state. A test
// puts its formats into the globals, runs setup_substitution on a main descriptor, then either
// calls the fallbacks with callbacks that record what they hand over, or converts text through the
// descriptor. Since that state outlives a test, the fixture releases and clears it both before and
// after. Calls that write to standard output or end the process run in a child, which works on the
// set-up its parent made.
const libchset_t kFailed = reinterpret_cast<libchset_t>(-1);

// Every write_replacement call, in order.
struct Replacements {
  // One inner vector per call, so a replacement of length zero still leaves an entry and differs
  // from no call at all.
  std::vector<std::vector<unsigned int>> calls;
};

// ARG must be the Replacements given beside the callback. The units are copied, so the record does
// not depend on the caller's buffer afterwards.
void take_units(const unsigned int *buf, size_t n, void *arg) {
  static_cast<Replacements *>(arg)->calls.emplace_back(buf, buf + n);
}
void take_wide(const wchar_t *buf, size_t n, void *arg) {
  static_cast<Replacements *>(arg)->calls.emplace_back(buf, buf + n);
}
void take_bytes(const char *buf, size_t n, void *arg) {
  std::vector<unsigned int> bytes;
  // Through unsigned char, because a signed char holding 0xE9 would widen to 0xFFFFFFE9 and never
  // match what units() gives.
  for (size_t i = 0; i < n; i++) bytes.push_back(static_cast<unsigned char>(buf[i]));
  static_cast<Replacements *>(arg)->calls.push_back(bytes);
}

// Expected value for all three recorders: the texts compared are ASCII, so units("<80>") is 3C 38
// 30 3E whether it arrives as Unicode units, wide characters or bytes.
std::vector<unsigned int> units(const std::string &s) {
  std::vector<unsigned int> r;
  for (unsigned char c : s) r.push_back(c);
  return r;
}

class Subst : public ::testing::Test {
 protected:
  void SetUp() override { forget_setup(); }
  void TearDown() override {
    // kFailed means that no main descriptor was opened, or that the test has closed it already.
    if (cd != kFailed) libchset_close(cd);
    forget_setup();
  }

  // Releases what an earlier set-up made.
  static void forget_setup() {
    // The list holds the addresses of the globals; null marks a descriptor that the set-up did not
    // open. Closing and freeing must come before the assignments below, which drop the last
    // pointers to these objects.
    for (libchset_t *d : {&subst_mb_to_uc_cd, &subst_mb_to_wc_cd, &subst_mb_to_mb_cd,
                          &subst_wc_to_mb_cd, &subst_uc_to_mb_cd})
      if (*d != nullptr) libchset_close(*d);
    // The buffers have different element types, so they are cast to fit one list. free accepts
    // null, so no test is needed here.
    for (void *p : {static_cast<void *>(ilseq_byte_subst_buffer),
                    static_cast<void *>(ilseq_wchar_subst_buffer),
                    static_cast<void *>(ilseq_unicode_subst_buffer),
                    static_cast<void *>(subst_mb_to_uc_temp_buffer),
                    static_cast<void *>(subst_mb_to_wc_temp_buffer),
                    static_cast<void *>(subst_mb_to_mb_temp_buffer),
                    static_cast<void *>(subst_wc_to_mb_temp_buffer),
                    static_cast<void *>(subst_uc_to_mb_temp_buffer)})
      free(p);
    discard_unconvertible = 0;
    subst_failure = nullptr;
    // The formats are only forgotten, not freed: they point to strings that belong to the tests.
    // With every pointer null again, calling forget_setup twice in a row releases nothing twice.
    ilseq_byte_subst = ilseq_wchar_subst = ilseq_unicode_subst = nullptr;
    ilseq_byte_subst_size = ilseq_wchar_subst_size = ilseq_unicode_subst_size = 0;
    ilseq_byte_subst_buffer = ilseq_wchar_subst_buffer = ilseq_unicode_subst_buffer = nullptr;
    subst_mb_to_uc_cd = subst_mb_to_wc_cd = subst_mb_to_mb_cd = nullptr;
    subst_wc_to_mb_cd = subst_uc_to_mb_cd = nullptr;
    subst_mb_to_uc_temp_buffer = nullptr;
    subst_mb_to_wc_temp_buffer = nullptr;
    subst_mb_to_mb_temp_buffer = subst_wc_to_mb_temp_buffer = subst_uc_to_mb_temp_buffer = nullptr;
  }

  // Sets the three formats (null for none) and runs the set-up on a
  // descriptor from FROM to TO.
  void set_up(const char *from, const char *to, const char *byte_format, const char *wchar_format,
              const char *unicode_format) {
    // libchset_open takes the target first, the reverse of this method's own order.
    cd = libchset_open(to, from);
    ASSERT_NE(cd, kFailed);
    // The assignment is the condition: a null format skips the check and keeps the bound of 0 from
    // forget_setup. The formats and bounds must be in place before setup_substitution is called.
    if ((ilseq_byte_subst = byte_format))
      ilseq_byte_subst_size = check_subst_formatstring(byte_format, "--byte-subst");
    if ((ilseq_wchar_subst = wchar_format))
      ilseq_wchar_subst_size = check_subst_formatstring(wchar_format, "--widechar-subst");
    if ((ilseq_unicode_subst = unicode_format))
      ilseq_unicode_subst_size = check_subst_formatstring(unicode_format, "--unicode-subst");
    setup_substitution(cd, to);
  }

  // Converts IN on the main descriptor; returns the output, or "error".
  std::string convert_text(const std::string &in) {
    const char *inp = in.data();
    size_t inleft = in.size();
    char out[256];
    char *outp = out;
    size_t outleft = sizeof out;
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    // On failure the text already written is dropped, so "a\x80z" without a fallback gives "error"
    // and not "a". The output has to fit in the 256 bytes of out.
    if (libchset(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) return "error";
    return std::string(out, outp);
  }

  // Starts as kFailed so that TearDown can tell whether there is anything to close. Tests that
  // open a descriptor themselves store it here too.
  libchset_t cd = kFailed;
};

TEST_F(Subst, ByteSubstitutionOneReplacementPerByte) {
  set_up("ASCII", "ISO-8859-1", "<%02X>", nullptr, nullptr);
  // An array with an explicit count, because the last byte is zero. That byte is valid ASCII, yet
  // it is replaced too: a direct call substitutes whatever it is given.
  const char bytes[] = {'\x80', '\xff', '\x00'};
  Replacements uc, wc;
  subst_mb_to_uc_fallback(bytes, 3, take_units, &uc, nullptr);
  subst_mb_to_wc_fallback(bytes, 3, take_wide, &wc, nullptr);
  const std::vector<std::vector<unsigned int>> expected = {units("<80>"), units("<FF>"),
                                                           units("<00>")};
  EXPECT_EQ(uc.calls, expected);
  EXPECT_EQ(wc.calls, expected);
  Replacements none;
  subst_mb_to_uc_fallback(bytes, 0, take_units, &none, nullptr);
  EXPECT_TRUE(none.calls.empty());
}

TEST_F(Subst, CharacterSubstitutionsInTheTargetEncoding) {
  // 0x20AC and 0x10FFFF are above 0xFF, so ISO-8859-1 has no byte for them. The 4 in %04X is only
  // a minimum: 10FFFF keeps its six digits.
  set_up("UCS-4-INTERNAL", "ISO-8859-1", nullptr, "[%x]", "<U+%04X>");
  Replacements uc, wc;
  subst_uc_to_mb_fallback(0x20AC, take_bytes, &uc, nullptr);
  subst_uc_to_mb_fallback(0x10FFFF, take_bytes, &uc, nullptr);
  subst_wc_to_mb_fallback(static_cast<wchar_t>(0x20AC), take_bytes, &wc, nullptr);
  EXPECT_EQ(uc.calls,
            (std::vector<std::vector<unsigned int>>{units("<U+20AC>"), units("<U+10FFFF>")}));
  EXPECT_EQ(wc.calls, (std::vector<std::vector<unsigned int>>{units("[20ac]")}));
}

TEST_F(Subst, EmptyFormatsGiveEmptyReplacements) {
  set_up("UCS-4-INTERNAL", "ASCII", "", "", "");
  const char bytes[] = {'\x80', '\x81'};
  Replacements uc, wc, mb;
  subst_mb_to_uc_fallback(bytes, 2, take_units, &uc, nullptr);
  subst_mb_to_wc_fallback(bytes, 2, take_wide, &wc, nullptr);
  subst_uc_to_mb_fallback(0xE9, take_bytes, &mb, nullptr);
  subst_wc_to_mb_fallback(0xE9, take_bytes, &mb, nullptr);
  // Two bytes give two calls each in uc and wc. In mb the two entries come from two different
  // fallbacks, one call from each.
  const std::vector<std::vector<unsigned int>> two_empty = {{}, {}};
  EXPECT_EQ(uc.calls, two_empty);
  EXPECT_EQ(wc.calls, two_empty);
  EXPECT_EQ(mb.calls, two_empty);
  // This fallback takes no write callback and its text goes to standard output, so it is run in a
  // child whose output is captured.
  ChildResult r = run_in_child([] { subst_mb_to_mb_fallback("\x80\x81", 2); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(Subst, SetUpOpensWhatEachFormatNeeds) {
  set_up("ASCII", "ISO-8859-1", "%x", "%x", "%x");
  // Pointers to void let descriptors and buffers of several types share one loop.
  for (const void *p : std::vector<const void *>{
           ilseq_byte_subst_buffer, ilseq_wchar_subst_buffer, ilseq_unicode_subst_buffer,
           subst_mb_to_uc_cd, subst_mb_to_uc_temp_buffer, subst_mb_to_wc_cd,
           subst_mb_to_wc_temp_buffer, subst_mb_to_mb_cd, subst_mb_to_mb_temp_buffer,
           subst_wc_to_mb_cd, subst_wc_to_mb_temp_buffer, subst_uc_to_mb_cd,
           subst_uc_to_mb_temp_buffer})
    EXPECT_NE(p, nullptr);
  // The fallbacks are installed: an invalid byte is replaced.
  EXPECT_EQ(convert_text("a\x80z"), "a80z");
}

TEST_F(Subst, WithoutFormatsNothingIsReplaced) {
  set_up("ASCII", "ISO-8859-1", nullptr, nullptr, nullptr);
  EXPECT_EQ(subst_mb_to_uc_cd, nullptr);
  EXPECT_EQ(convert_text("a\x80z"), "error");
  EXPECT_EQ(convert_text("az"), "az");
}

TEST_F(Subst, UnderDiscardOnlyTheByteTextBufferIsMade) {
  // Has to come after SetUp, which resets it to 0, and before set_up, whose outcome depends on it.
  discard_unconvertible = 1;
  set_up("ASCII", "ISO-8859-1", "<%x>", "%x", "%x");
  EXPECT_NE(ilseq_byte_subst_buffer, nullptr);
  for (const void *p : std::vector<const void *>{
           ilseq_wchar_subst_buffer, ilseq_unicode_subst_buffer, subst_mb_to_uc_cd,
           subst_mb_to_uc_temp_buffer, subst_mb_to_wc_cd, subst_mb_to_wc_temp_buffer,
           subst_mb_to_mb_cd, subst_mb_to_mb_temp_buffer, subst_wc_to_mb_cd,
           subst_wc_to_mb_temp_buffer, subst_uc_to_mb_cd, subst_uc_to_mb_temp_buffer})
    EXPECT_EQ(p, nullptr);
  // No fallbacks: the invalid byte stops the conversion.
  EXPECT_EQ(convert_text("a\x80z"), "error");
  // The bytes pending at the end of an input are still replaced.
  ChildResult r = run_in_child([] { subst_mb_to_mb_fallback("\x42\xc3", 2); });
  // 0x42 is valid ASCII and is still formatted. The text must come out although subst_mb_to_mb_cd
  // is null in this mode.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<42><c3>");
  EXPECT_EQ(r.err, "");
}

TEST_F(Subst, PendingBytesGoToStandardOutput) {
  set_up("UCS-4-INTERNAL", "ASCII", "<%02x>", nullptr, nullptr);
  // The length is passed as 3 because the last byte is zero and would end a C string early.
  ChildResult r = run_in_child([] { subst_mb_to_mb_fallback("\x01\xfe\x00", 3); });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<01><fe><00>");
}

// One failing case. Only the format that CALL uses is set; the other two stay null, so the message
// can come from that one alone.
struct Fatal {
  const char *name;
  const char *to;
  const char *byte_format, *wchar_format, *unicode_format;
  void (*call)();
  const char *message;
};

// An installed fallback that cannot make its replacement hands nothing on
// and leaves the failure to the conversion loop, which reports it once the
// library has returned (here at once): the run ends with status 1 only then.
void report_as_the_loop(const Replacements &r) {
  // If the fallback did hand something on, nothing is reported, the child ends with status 0 and
  // the test's check for status 1 fails.
  if (r.calls.empty() && subst_failure != nullptr) report_subst_failure();
}

void call_mb_to_uc() {
  Replacements r;
  subst_mb_to_uc_fallback("\x80", 1, take_units, &r, nullptr);
  report_as_the_loop(r);
}
void call_mb_to_wc() {
  Replacements r;
  subst_mb_to_wc_fallback("\x80", 1, take_wide, &r, nullptr);
  report_as_the_loop(r);
}
// Needs no report_as_the_loop: there is no callback to hand text to, and the call itself is
// expected to end the run.
void call_mb_to_mb() { subst_mb_to_mb_fallback("\x80", 1); }
void call_uc_to_mb() {
  Replacements r;
  subst_uc_to_mb_fallback(0x20AC, take_bytes, &r, nullptr);
  report_as_the_loop(r);
}
void call_wc_to_mb() {
  Replacements r;
  subst_wc_to_mb_fallback(0x20AC, take_bytes, &r, nullptr);
  report_as_the_loop(r);
}

// The expected messages are split after \xe9 because a hex escape takes in every hex digit that
// follows, so the "80" would become part of it. In "\xe9>" the next character is no hex digit and
// no split is needed.
TEST_F(Subst, TextThatCannotBeConvertedEndsTheRun) {
  // "char" is ASCII here: a byte above 0x7F in the formatted text has no
  // character, whatever the target.
  const std::vector<Fatal> cases = {
      {"mb_to_uc", "ISO-8859-1", "\xe9%x", nullptr, nullptr, call_mb_to_uc,
       "chset: cannot convert byte substitution to Unicode: \xe9"
       "80\n"},
      {"mb_to_wc", "ISO-8859-1", "\xe9%x", nullptr, nullptr, call_mb_to_wc,
       "chset: cannot convert byte substitution to wide string: \xe9"
       "80\n"},
      {"mb_to_mb", "ISO-8859-1", "\xe9%x", nullptr, nullptr, call_mb_to_mb,
       "chset: cannot convert byte substitution to target encoding: \xe9"
       "80\n"},
      {"uc_to_mb", "ISO-8859-1", nullptr, nullptr, "<%X\xe9>", call_uc_to_mb,
       "chset: cannot convert unicode substitution to target encoding: <20AC\xe9>\n"},
      {"wc_to_mb", "ISO-8859-1", nullptr, "<%X\xe9>", nullptr, call_wc_to_mb,
       "chset: cannot convert widechar substitution to target encoding: <20AC\xe9>\n"},
  };
  for (const Fatal &c : cases) {
    // Each row starts from cleared globals; otherwise set_up would overwrite the pointers of the
    // row before and leak what they refer to.
    forget_setup();
    set_up("UCS-4-INTERNAL", c.to, c.byte_format, c.wchar_format, c.unicode_format);
    ChildResult r = run_in_child(c.call);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    libchset_close(cd);
    // forget_setup does not touch the main descriptor, so it is closed here, and the reset keeps
    // TearDown from closing it a second time.
    cd = kFailed;
  }
}

TEST_F(Subst, ABoundTooSmallNeverLetsTheTextOverrunItsBuffer) {
  // A bound is never too small when it comes from check_subst_formatstring;
  // the formatting must still stay inside the buffer when it is.
  cd = libchset_open("ISO-8859-1", "ASCII");
  ASSERT_NE(cd, kFailed);
  ilseq_byte_subst = "%x";
  // Set by hand, since set_up would take the bound from the check. The byte 0x80 formats as "80",
  // but with a bound of 1 only the "8" is kept, as the message below shows.
  ilseq_byte_subst_size = 1;
  setup_substitution(cd, "ISO-8859-1");
  ChildResult r = run_in_child(call_mb_to_uc);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chset: cannot convert byte substitution to Unicode: 8\n");
}

TEST_F(Subst, AnAuxiliaryDescriptorThatCannotBeOpenedEndsTheRun) {
  cd = libchset_open("ASCII", "ASCII");
  ASSERT_NE(cd, kFailed);
  ilseq_unicode_subst = "%x";
  ilseq_unicode_subst_size = 11;
  // The main descriptor is open already, so the unknown name can only fail when the set-up opens a
  // descriptor for the substitution text.
  ChildResult r = run_in_child([this] { setup_substitution(cd, "NO-SUCH-ENCODING"); });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "chset: cannot convert substitution text from ASCII to NO-SUCH-ENCODING\n");
}

}  // namespace
