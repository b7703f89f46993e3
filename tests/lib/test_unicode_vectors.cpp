// Vectors for the Unicode encodings, each run through every path of the
// harness: in stop mode against the expected result, and in discard and
// fallback modes for agreement between the paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <random>

#include "harness.h"

namespace chset_test {
namespace {

constexpr int OK = 0;

// Decoding: bytes in ENCODING to code points.  POS is the error offset (the
// input length when there is none); FLUSH marks an error from the flush.
struct DecodeVector {
  const char *encoding;
  const char *input;  // hex
  const char *chars;  // hex code points
  int err;
  size_t pos;
  bool flush = false;
};

const DecodeVector decode_vectors[] = {
    // UTF-8: valid, at every length boundary.
    {"UTF-8", "", "", OK, 0},
    {"UTF-8", "41 C3A9 E282AC F09F9880", "41 E9 20AC 1F600", OK, 10},
    {"UTF-8", "00 7F C280 DFBF E0A080 ED9FBF EE8080 EFBFBF F0908080 F48FBFBF",
     "0 7F 80 7FF 800 D7FF E000 FFFF 10000 10FFFF", OK, 30},
    {"UTF-8", "EFBBBF 41", "FEFF 41", OK, 4},  // a leading mark is a character
    {"UTF-8", "41414141414141414141414141414141414141 C3A9 4141414141414141414141414141414141",
     "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 E9 "
     "41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41", OK, 38},
    // UTF-8: invalid, reported at the maximal subpart.
    {"UTF-8", "80", "", EILSEQ, 0},
    {"UTF-8", "41 BF", "41", EILSEQ, 1},
    {"UTF-8", "C0 80", "", EILSEQ, 0},
    {"UTF-8", "C1 BF", "", EILSEQ, 0},
    {"UTF-8", "E0 80 80", "", EILSEQ, 0},
    {"UTF-8", "E0 9F BF", "", EILSEQ, 0},
    {"UTF-8", "ED A0 80", "", EILSEQ, 0},
    {"UTF-8", "ED BF BF", "", EILSEQ, 0},
    {"UTF-8", "F0 8F BF BF", "", EILSEQ, 0},
    {"UTF-8", "F4 90 80 80", "", EILSEQ, 0},
    {"UTF-8", "F5 80 80 80", "", EILSEQ, 0},
    {"UTF-8", "FF", "", EILSEQ, 0},
    {"UTF-8", "C3 41", "", EILSEQ, 0},
    {"UTF-8", "41 E2 82 41", "41", EILSEQ, 1},
    {"UTF-8", "F0 9F 98 41", "", EILSEQ, 0},
    {"UTF-8", "4141414141414141414141414141414141414141 FE", "41 41 41 41 41 41 41 41 41 41 "
     "41 41 41 41 41 41 41 41 41 41", EILSEQ, 20},
    // UTF-8: truncated.
    {"UTF-8", "41 C3", "41", EINVAL, 1},
    {"UTF-8", "E2 82", "", EINVAL, 0},
    {"UTF-8", "E2", "", EINVAL, 0},
    {"UTF-8", "F0 9F 98", "", EINVAL, 0},
    {"UTF-8", "F4 8F", "", EINVAL, 0},
    {"UTF-8", "E0", "", EINVAL, 0},

    // UTF-8 with a signature: one leading U+FEFF dropped, when it is there.
    {"UTF-8-BOM", "", "", OK, 0},
    {"UTF-8-BOM", "EFBBBF 41 C3A9", "41 E9", OK, 6},
    {"UTF-8-BOM", "41 C3A9", "41 E9", OK, 3},
    {"UTF-8-BOM", "EFBBBF", "", OK, 3},
    {"UTF-8-BOM", "EFBBBF EFBBBF 41", "FEFF 41", OK, 7},
    {"UTF-8-BOM", "41 EFBBBF", "41 FEFF", OK, 4},
    {"UTF-8-BOM", "EF BB", "", EINVAL, 0},
    {"UTF-8-BOM", "EF", "", EINVAL, 0},
    {"UTF-8-BOM", "EFBBBF E2 82", "", EINVAL, 3},
    {"UTF-8-BOM", "EF BB 41", "", EILSEQ, 0},
    {"UTF-8-BOM", "EFBBBF 80", "", EILSEQ, 3},
    {"UTF-8-BOM", "EFBFBF", "FFFF", OK, 3},

    // UTF-16 and UCS-2 in fixed byte orders.
    {"UTF-16BE", "0041 D83D DE00 FFFF", "41 1F600 FFFF", OK, 8},
    {"UTF-16LE", "4100 3DD8 00DE", "41 1F600", OK, 6},
    {"UTF-16BE", "FEFF 0041", "FEFF 41", OK, 4},
    {"UTF-16BE", "DBFF DFFF", "10FFFF", OK, 4},
    {"UTF-16BE", "D83D 0041", "", EILSEQ, 0},
    {"UTF-16BE", "0041 D83D D83D DE00", "41", EILSEQ, 2},
    {"UTF-16BE", "DE00 0041", "", EILSEQ, 0},
    {"UTF-16LE", "4100 00DC", "41", EILSEQ, 2},
    {"UTF-16BE", "0041 D83D", "41", EINVAL, 2},
    {"UTF-16BE", "D83D DE", "", EINVAL, 0},
    {"UTF-16BE", "00", "", EINVAL, 0},
    {"UTF-16LE", "4100 41", "41", EINVAL, 2},
    {"UCS-2BE", "0041 FFFF", "41 FFFF", OK, 4},
    {"UCS-2LE", "4100 E900", "41 E9", OK, 4},
    {"UCS-2BE", "0041 D83D DE00", "41", EILSEQ, 2},
    {"UCS-2LE", "00DC", "", EILSEQ, 0},
    {"UCS-2BE", "0041 00", "41", EINVAL, 2},
    // The marked forms: a leading mark is consumed and honoured; big-endian
    // without one; a later mark is a character.
    {"UTF-16", "FEFF 0041", "41", OK, 4},
    {"UTF-16", "FFFE 4100 3DD8 00DE", "41 1F600", OK, 8},
    {"UTF-16", "0041 FEFF", "41 FEFF", OK, 4},
    {"UTF-16", "FEFF FEFF", "FEFF", OK, 4},
    {"UTF-16", "FFFE FFFE", "FEFF", OK, 4},
    {"UTF-16", "0041 FFFE", "41 FFFE", OK, 4},
    {"UTF-16", "FEFF", "", OK, 2},
    {"UTF-16", "FE", "", EINVAL, 0},
    {"UTF-16", "FEFF 00", "", EINVAL, 2},
    {"UTF-16", "FFFE 00DC", "", EILSEQ, 2},
    {"UTF-16", "DC00 0041", "", EILSEQ, 0},
    {"UCS-2", "FFFE 4100", "41", OK, 4},
    {"UCS-2", "FEFF 0041", "41", OK, 4},
    {"UCS-2", "0041", "41", OK, 2},
    {"UCS-2", "FEFF D800", "", EILSEQ, 2},

    // UTF-32 and UCS-4.
    {"UTF-32BE", "00000041 0010FFFF 0000FEFF", "41 10FFFF FEFF", OK, 12},
    {"UTF-32LE", "41000000 00F60100", "41 1F600", OK, 8},
    {"UTF-32BE", "00110000", "", EILSEQ, 0},
    {"UTF-32BE", "00000041 0000D800", "41", EILSEQ, 4},
    {"UTF-32LE", "FFDF0000", "", EILSEQ, 0},
    {"UTF-32BE", "FFFFFFFF", "", EILSEQ, 0},
    {"UTF-32BE", "00000041 000000", "41", EINVAL, 4},
    {"UCS-4BE", "00000041 80000000", "41", EILSEQ, 4},
    {"UCS-4LE", "41000000 0000", "41", EINVAL, 4},
    {"UTF-32", "0000FEFF 00000041", "41", OK, 8},
    {"UTF-32", "FFFE0000 41000000", "41", OK, 8},
    {"UTF-32", "00000041 FFFE0000", "41", EILSEQ, 4},
    {"UTF-32", "00000041", "41", OK, 4},
    {"UTF-32", "0000FE", "", EINVAL, 0},
    {"UCS-4", "FFFE0000 41000000 0000FEFF", "41", EILSEQ, 8},
    {"UCS-4", "0000FEFF 0010FFFF", "10FFFF", OK, 8},
    // The signed forms drop one mark of their own order, at the start only.
    {"UTF-16LE-BOM", "FFFE 4100 FFFE", "41 FEFF", OK, 6},
    {"UTF-16LE-BOM", "4100", "41", OK, 2},
    {"UTF-16LE-BOM", "FEFF 4100", "FFFE 41", OK, 4},  // the other order's mark is U+FFFE
    {"UTF-16BE-BOM", "FEFF FEFF 0041", "FEFF 41", OK, 6},
    {"UTF-16BE-BOM", "FE", "", EINVAL, 0},
    {"UTF-16BE-BOM", "FEFF D83D", "", EINVAL, 2},

    // UTF-7: direct characters, base64 runs, their ends.
    {"UTF-7", "", "", OK, 0},
    {"UTF-7", "4869204D6F6D202D2B4A6A6F2D2D21", "48 69 20 4D 6F 6D 20 2D 263A 2D 21", OK, 15},
    {"UTF-7", "412B496D49446B512E", "41 2262 391 2E", OK, 9},   // A+ImIDkQ.
    {"UTF-7", "2B5A65566E4C4971652D", "65E5 672C 8A9E", OK, 10},  // +ZeVnLIqe-
    {"UTF-7", "2B2D", "2B", OK, 2},                              // +-
    {"UTF-7", "2B414745", "61", OK, 4},                          // +AGE
    {"UTF-7", "2B41474541596721", "61 62 21", OK, 8},            // +AGEAYg!
    {"UTF-7", "2B324433654141", "1F600", OK, 7},                 // +2D3eAA
    {"UTF-7", "612B4147452D62", "61 61 62", OK, 7},              // a+AGE-b
    {"UTF-7", "2B4147452D2B4147492D", "61 62", OK, 10},          // +AGE-+AGI-
    {"UTF-7", "2B4147452D2D", "61 2D", OK, 6},                   // +AGE--
    {"UTF-7", "2122232425262A3B3C3D3E405B5D5E5F607B7C7D",          // set O
     "21 22 23 24 25 26 2A 3B 3C 3D 3E 40 5B 5D 5E 5F 60 7B 7C 7D", OK, 20},
    {"UTF-7", "20 09 0D 0A", "20 9 D A", OK, 4},
    {"UTF-7", "2B", "", EINVAL, 0},                              // +
    {"UTF-7", "612B", "61", EINVAL, 1},                          // a+
    {"UTF-7", "2B41", "", EINVAL, 0},                            // +A
    {"UTF-7", "2B4147454159", "61", EINVAL, 4},                  // +AGEAY
    {"UTF-7", "2B324430", "", EINVAL, 0},                        // +2D0: a high surrogate
    {"UTF-7", "2B4147462D", "61", EILSEQ, 4},                    // +AGF-: leftover bits
    {"UTF-7", "2B41474621", "61", EILSEQ, 4},                    // +AGF!
    {"UTF-7", "2B414746", "61", EINVAL, 4, true},                // +AGF at the end
    {"UTF-7", "2B412D", "", EILSEQ, 0},                          // +A-: a partial unit
    {"UTF-7", "2B414145412D", "1", EILSEQ, 4},                   // +AAEA-: a partial unit
    {"UTF-7", "2B21", "", EILSEQ, 0},                            // +!
    {"UTF-7", "7E", "", EILSEQ, 0},                              // ~ is never direct
    {"UTF-7", "5C", "", EILSEQ, 0},                              // nor backslash
    {"UTF-7", "00", "", EILSEQ, 0},
    {"UTF-7", "41 80", "41", EILSEQ, 1},
    {"UTF-7", "2B3367412D", "", EILSEQ, 0},                      // +3gA-: a lone low surrogate
    {"UTF-7", "2B3244304151512D", "", EILSEQ, 0},                // +2D0AQQ-: high, then 'A'
    {"UTF-7", "2B324430", "", EINVAL, 0},

    // UTF-7-IMAP: '&' opens a run, ',' is letter 63, a run ends with '-'.
    {"UTF-7-IMAP", "26414F6B2D 7E5C 262D 2F", "E9 7E 5C 26 2F", OK, 10},  // &AOk-~\&-/
    {"UTF-7-IMAP", "26414F6B4136514F772D", "E9 E9 3B0", OK, 10},          // &AOkA6QOw-
    {"UTF-7-IMAP", "263244336541412D", "1F600", OK, 8},                    // &2D3eAA-
    {"UTF-7-IMAP", "26414F6B21", "E9", EILSEQ, 4},                         // &AOk!: no '-'
    {"UTF-7-IMAP", "26414F6B", "E9", EINVAL, 4, true},                     // &AOk at the end
    {"UTF-7-IMAP", "264147452D", "", EILSEQ, 0},                           // &AGE-: 'a' in a run
    {"UTF-7-IMAP", "264148382D", "7F", OK, 5},                             // &AH8-: DEL is not direct
    {"UTF-7-IMAP", "09", "", EILSEQ, 0},
    {"UTF-7-IMAP", "26", "", EINVAL, 0},

    // CESU-8: a character above U+FFFF is its surrogate pair, three bytes a
    // half; only scalar values come out.
    {"CESU-8", "41 C3A9 E282AC EDA0BDEDB880", "41 E9 20AC 1F600", OK, 12},
    {"CESU-8", "EDAFBF EDBFBF", "10FFFF", OK, 6},
    {"CESU-8", "F09F9880", "", EILSEQ, 0},      // never four bytes
    {"CESU-8", "41 EDB080", "41", EILSEQ, 1},   // a lone low half
    {"CESU-8", "EDA0BD 41", "", EILSEQ, 0},     // a high half alone
    {"CESU-8", "EDA0BD ED41", "", EILSEQ, 0},
    {"CESU-8", "EDA0BD EDB841", "", EILSEQ, 0},
    {"CESU-8", "EDA0BD EDA0BD EDB880", "", EILSEQ, 0},
    {"CESU-8", "EDA0BD", "", EINVAL, 0},        // the pair may still come
    {"CESU-8", "EDA0BD EDB8", "", EINVAL, 0},
    {"CESU-8", "E0 80 80", "", EILSEQ, 0},

    // BOCU-1: differences from the character before; 0xFF resets.
    {"BOCU-1", "B1 D076 FB3357 FC8233 20 0A", "61 E9 4E2D 1F600 20 A", OK, 12},
    {"BOCU-1", "D076 FF B1", "E9 61", OK, 4},  // after the reset 0xB1 is 'a' again
    {"BOCU-1", "D076 B1", "E9 E1", OK, 3},     // and before it, a letter of the block of E9
    {"BOCU-1", "B1 D00A", "61", EILSEQ, 1},    // LF is no trail byte
    {"BOCU-1", "B1 D0", "61", EINVAL, 1},
    {"BOCU-1", "FE 212121", "", EILSEQ, 0},    // beyond U+10FFFF

    // SCSU: windows, quotes, Unicode mode.
    {"SCSU", "61 E9 0E4E2D 0BE1EC80 20 1296B8 0A 0101",
     "61 E9 4E2D 1F600 20 416 438 A 1", OK, 16},
    {"SCSU", "0F 4E2D D83DDE00 E0 41", "4E2D 1F600 41", OK, 8},
    {"SCSU", "0E D83D 0E DE00", "1F600", OK, 6},
    {"SCSU", "1C F9 C1", "101", OK, 3},  // SD4 moves window 4 to U+00C0
    {"SCSU", "0C", "", EILSEQ, 0},       // reserved
    {"SCSU", "41 1C00", "41", EILSEQ, 1},
    {"SCSU", "0E DC00", "", EILSEQ, 0},  // a lone low half
    {"SCSU", "0F D83D 0041", "", EILSEQ, 1},
    {"SCSU", "0E D83D", "", EINVAL, 0},
    {"SCSU", "0F D83D 41", "", EILSEQ, 1},  // the last byte cannot begin a low half
    {"SCSU", "0F D83D F0DE00 E0 41", "1F600 41", OK, 8},  // a quoted low half
    {"SCSU", "0F F0D83D F0DE00", "1F600", OK, 7},
    {"SCSU", "0F D83D F0", "", EINVAL, 1},
    {"SCSU", "0F D83D F0 0041", "", EILSEQ, 1},
    {"SCSU", "41 0F 4E", "41", EINVAL, 2},

    // GSM 03.38: a byte per septet, 0x1B before an extension.
    {"GSM0338", "00 01 1B65 1B28 20 41 7F", "40 A3 20AC 7B 20 41 E0", OK, 9},
    {"GSM0338", "1B41 1B1B 42", "41 20 42", OK, 5},  // ESC before no extension: the septet itself
    {"GSM0338", "41 80", "41", EILSEQ, 1},
    {"GSM0338", "41 1B", "41", EINVAL, 1},
    {"GSM0338", "1B 80", "20", EILSEQ, 1},
    {"GSM0338", "66 1B24 41", "66 A4 41", OK, 4},
};

// Encoding: code points to bytes in ENCODING.  POS counts characters.
struct EncodeVector {
  const char *encoding;
  const char *chars;
  const char *output;  // hex, the flush's bytes included
  int err;
  size_t pos;
};

const EncodeVector encode_vectors[] = {
    {"UTF-8", "41 E9 20AC 1F600 10FFFF", "41 C3A9 E282AC F09F9880 F48FBFBF", OK, 5},
    {"UTF-8", "0 7F 80 7FF 800 FFFF 10000", "00 7F C280 DFBF E0A080 EFBFBF F0908080", OK, 7},
    {"UTF-16BE", "41 1F600", "0041 D83D DE00", OK, 2},
    {"UTF-16LE", "41 1F600 10FFFF", "4100 3DD8 00DE FFDB FFDF", OK, 3},
    {"UTF-16", "41 42", "FEFF 0041 0042", OK, 2},
    {"UTF-16", "1F600", "FEFF D83D DE00", OK, 1},
    {"UTF-16", "", "", OK, 0},
    {"UTF-8-BOM", "41 E9", "EFBBBF 41 C3A9", OK, 2},
    {"UTF-8-BOM", "FEFF", "EFBBBF EFBBBF", OK, 1},
    {"UTF-8-BOM", "", "", OK, 0},
    {"UTF-8-BOM", "D800", "", EILSEQ, 0},
    {"UCS-2BE", "41 FFFF", "0041 FFFF", OK, 2},
    {"UCS-2LE", "41 E9", "4100 E900", OK, 2},
    {"UCS-2BE", "41 10000", "0041", EILSEQ, 1},
    {"UCS-2", "41", "FEFF 0041", OK, 1},
    {"UCS-2", "10000 41", "", EILSEQ, 0},
    {"UTF-32BE", "41 10FFFF", "00000041 0010FFFF", OK, 2},
    {"UTF-32LE", "41 1F600", "41000000 00F60100", OK, 2},
    {"UTF-32", "41", "0000FEFF 00000041", OK, 1},
    {"UTF-16LE-BOM", "41 1F600", "FFFE 4100 3DD8 00DE", OK, 2},
    {"UTF-16BE-BOM", "41", "FEFF 0041", OK, 1},
    {"UTF-16LE-BOM", "", "", OK, 0},
    {"UCS-4", "41 E9", "0000FEFF 00000041 000000E9", OK, 2},
    {"UCS-4BE", "10FFFF", "0010FFFF", OK, 1},
    {"UCS-4LE", "41", "41000000", OK, 1},
    // UTF-7: set D and white space direct, '+' as "+-", the rest in runs
    // closed by '-'.
    {"UTF-7", "48 69 20 4D 6F 6D 20 2D 263A 2D 21", "4869204D6F6D202D2B4A6A6F2D2D2B4143452D", OK,
     11},  // Hi Mom -+Jjo--+ACE-
    {"UTF-7", "41 2262 391 2E", "412B496D49446B512D2E", OK, 4},       // A+ImIDkQ-.
    {"UTF-7", "65E5 672C 8A9E", "2B5A65566E4C4971652D", OK, 3},       // +ZeVnLIqe-
    {"UTF-7", "2B", "2B2D", OK, 1},                                   // +-
    {"UTF-7", "61 2B 62", "612B2D62", OK, 3},                         // a+-b
    {"UTF-7", "7E 5C 0", "2B41483441584141412D", OK, 3},              // +AH4AXAAA-
    {"UTF-7", "1F600", "2B324433654141 2D", OK, 1},                  // +2D3eAA-
    {"UTF-7", "E9 2B", "2B414F6B414B772D", OK, 2},                    // +AOkAKw-
    {"UTF-7", "E9 2D", "2B414F6B2D2D", OK, 2},                        // +AOk--
    {"UTF-7", "E9 61", "2B414F6B2D61", OK, 2},                        // +AOk-a
    {"UTF-7", "20 9 D A 27 28 29 2C 2E 2F 3A 3F", "2009 0D0A 2728292C2E2F3A3F", OK, 12},
    {"UTF-7-IMAP", "61 26 E9 7E 9 2F 1F600", "61 262D 26414F6B2D 7E 2641416B2D 2F 263244336541412D", OK, 7},
    {"CESU-8", "41 E9 FFFF 10000 10FFFF", "41 C3A9 EFBFBF EDA080EDB080 EDAFBFEDBFBF", OK, 5},
    {"BOCU-1", "61 E9 4E2D 1F600 20 A", "B1 D076 FB3357 FC8233 20 0A", OK, 6},
    {"BOCU-1", "E9", "D076 FF", OK, 1},  // the flush resets prev for what may follow
    {"SCSU", "61 E9 4E2D 1F600 A", "61 E9 0F4E2D E0 0BE1EC80 0A 1FA6 10", OK, 5},  // the flush restores window 7
    {"SCSU", "416 1", "1296 0101 10", OK, 2},
    {"GSM0338", "40 20AC 7B 20 C 41", "00 1B65 1B28 20 1B0A 41", OK, 6},
    {"GSM0338", "41 E7", "41", EILSEQ, 1},  // c with cedilla: only the capital is there
};

std::string encode_input(const char *chars) { return utf32be(code_points(chars)); }

TEST(UnicodeVectors, Decode) {
  for (const DecodeVector &v : decode_vectors) {
    const std::string input = from_hex(v.input);
    SCOPED_TRACE(std::string(v.encoding) + " [" + v.input + "]");
    Result r = convert_all_ways(v.encoding, "UTF-32BE", input);
    EXPECT_EQ(to_hex(r.out), to_hex(encode_input(v.chars)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, v.err == OK ? input.size() : v.pos);
    EXPECT_EQ(r.flush_failed, v.flush);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways(v.encoding, "UTF-32BE", input, m);
  }
}

TEST(UnicodeVectors, Encode) {
  for (const EncodeVector &v : encode_vectors) {
    const std::string input = encode_input(v.chars);
    SCOPED_TRACE(std::string(v.encoding) + " [" + v.chars + "]");
    Result r = convert_all_ways("UTF-32BE", v.encoding, input);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.output)));
    EXPECT_EQ(r.err, v.err);
    EXPECT_EQ(r.pos, 4 * v.pos);
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways("UTF-32BE", v.encoding, input, m);
  }
}

// Discard and fallback results: which bytes make up each invalid item.
struct ModeVector {
  const char *from;
  const char *to;
  const char *input;  // hex
  Mode mode;
  const char *output;  // hex
  size_t irreversible;
};

const ModeVector mode_vectors[] = {
    {"UTF-8", "UTF-16BE", "41 FF 42 E0 80 43", Mode::discard, "0041 0042 0043", 3},
    {"UTF-8", "UTF-8", "41 E0 80 43 E2 82 44", Mode::fallback, "41 5B45305D 5B38305D 43 5B45325D5B3832 5D 44", 3},
    {"UTF-8", "UTF-8", "F4 90 80 80", Mode::fallback, "5B46345D 5B39305D 5B38305D 5B38305D", 4},
    {"UTF-8", "UCS-2BE", "41 F09F9880 42", Mode::discard, "0041 0042", 1},
    {"UTF-8", "UCS-2BE", "F09F9880", Mode::fallback,
     "003C 0055 002B 0031 0046 0036 0030 0030 003E", 1},  // <U+1F600>
    {"UTF-16BE", "UTF-8", "D83D 0041 DE00", Mode::fallback, "5B44385D5B33445D 41 5B44455D5B30305D", 2},
    {"UTF-16", "UTF-8", "FFFE 00DC 4100", Mode::discard, "41", 1},
    {"UTF-7", "UTF-8", "2B3244304151512D", Mode::fallback, "5B32425D5B33325D5B34345D5B33305D 41", 1},
    {"UTF-7", "UTF-8", "2B412D 41", Mode::discard, "41", 1},
    {"UTF-7", "UTF-8", "2B41474621 41", Mode::discard, "61 41", 1},
    {"UTF-32BE", "UTF-8", "00110000 00000041", Mode::discard, "41", 1},
};

TEST(UnicodeVectors, DiscardAndFallback) {
  for (const ModeVector &v : mode_vectors) {
    const std::string input = from_hex(v.input);
    SCOPED_TRACE(std::string(v.from) + " -> " + v.to + " (" + mode_name(v.mode) + ") [" + v.input +
                 "]");
    Result r = convert_all_ways(v.from, v.to, input, v.mode);
    EXPECT_EQ(to_hex(r.out), to_hex(from_hex(v.output)));
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.irreversible, v.irreversible);
  }
}

// A character that the target lacks, right after a shift sequence (a mark,
// a closed run): it is reported after the sequence, as a call that ended
// just before the character would have consumed it.
TEST(UnicodeVectors, UnconvertibleAfterAShiftSequence) {
  struct Row {
    const char *from, *to, *input;  // input hex
    const char *output;             // hex, before the character
    size_t pos;
  } rows[] = {
      {"UTF-16", "ISO-8859-1", "FEFF 4100", "", 2},
      {"UTF-8-BOM", "ISO-8859-1", "EFBBBF E282AC", "", 3},
      {"UCS-2", "ASCII", "FFFE E900", "", 2},
      {"UTF-32", "ISO-8859-1", "0000FEFF 00004100", "", 4},
      {"UTF-7", "ISO-8859-1", "2B4147452D2B494B772D", "61", 5},  // +AGE-+IKw-
      {"UTF-7", "ISO-8859-1", "2B414745677241 2D", "61", 4},      // +AGEgrA-
      {"UTF-7", "ASCII", "2B414F6B2D", "", 0},                    // +AOk-
  };
  for (const Row &r : rows) {
    const std::string input = from_hex(r.input);
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to + " [" + r.input + "]");
    Result res = convert_all_ways(r.from, r.to, input);
    EXPECT_EQ(res.err, EILSEQ);
    EXPECT_EQ(res.pos, r.pos);
    EXPECT_EQ(to_hex(res.out), to_hex(from_hex(r.output)));
    for (Mode m : {Mode::discard, Mode::fallback}) convert_all_ways(r.from, r.to, input, m);
  }
}

// Short random inputs built from the pieces that matter to each decoder
// (marks, surrogates, run openers and closers, stray bytes): every path of
// the harness must agree on them in every mode.
TEST(UnicodeVectors, RandomPiecesAgreeOnEveryPath) {
  struct Source {
    const char *encoding;
    std::vector<std::string> pieces;  // hex
  } sources[] = {
      {"UTF-8", {"41", "C3", "A9", "E2", "82", "AC", "F0", "9F", "98", "80", "ED", "A0", "FF"}},
      {"UTF-8-BOM", {"EFBBBF", "EF", "BB", "BF", "41", "C3", "A9", "E2", "82", "AC", "FF"}},
      {"UTF-16", {"FEFF", "FFFE", "0041", "4100", "D83D", "DE00", "3DD8", "00DE", "00"}},
      {"UCS-2", {"FEFF", "FFFE", "0041", "4100", "D83D", "00"}},
      {"UTF-32", {"0000FEFF", "FFFE0000", "00000041", "41000000", "0000D800", "00"}},
      {"UTF-7", {"2B", "2D", "41", "47", "45", "51", "2F", "32", "44", "33", "65", "61", "21", "2E",
                 "7E", "80", "20"}},
      {"UTF-7-IMAP", {"26", "2D", "41", "47", "45", "4F", "6B", "2C", "2F", "61", "7E", "09", "80"}},
      {"CESU-8", {"41", "C3", "A9", "ED", "A0", "BD", "B8", "80", "F0", "E2"}},
      {"GSM0338", {"1B", "65", "28", "41", "00", "80"}},
      {"BOCU-1", {"B1", "D0", "76", "FB", "33", "57", "FE", "21", "FF", "0A", "20", "07"}},
      {"SCSU", {"0F", "0E", "0B", "E1", "EC", "D8", "3D", "DC", "DE", "00", "41", "E0", "1C", "F9",
                "12", "96", "F0", "0C"}},
  };
  std::mt19937 rng(5);
  for (const Source &src : sources) {
    for (int round = 0; round < 400; round++) {
      std::string input;
      for (size_t k = rng() % 10; k > 0; k--)
        input += from_hex(src.pieces[rng() % src.pieces.size()].c_str());
      SCOPED_TRACE(std::string(src.encoding) + " [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways(src.encoding, "UTF-16BE", input, m);
    }
  }
  // Encoders: characters of every width, and some that UCS-2 lacks.
  const uint32_t chars[] = {'a', '-', '+', '~', ' ', 0xE9, 0x20AC, 0xFEFF, 0x1F600, 0x10FFFF};
  for (const char *target : {"UTF-7", "UTF-7-IMAP", "UTF-16", "UCS-2", "UTF-32", "UTF-8",
                             "UTF-8-BOM", "CESU-8", "GSM0338", "BOCU-1", "SCSU"}) {
    for (int round = 0; round < 400; round++) {
      std::vector<uint32_t> cps;
      for (size_t k = rng() % 8; k > 0; k--) cps.push_back(chars[rng() % std::size(chars)]);
      const std::string input = utf32be(cps);
      SCOPED_TRACE(std::string(target) + " of [" + to_hex(input) + "]");
      for (Mode m : {Mode::stop, Mode::discard, Mode::fallback})
        convert_all_ways("UTF-32BE", target, input, m);
    }
  }
}

}  // namespace
}  // namespace chset_test
