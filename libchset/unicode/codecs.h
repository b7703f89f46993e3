// The Unicode codecs, as the encoding list names them.
#pragma once

#include "codec.h"

namespace chset {

extern const Codec utf8_codec;      // utf8.cpp
extern const Codec utf8_bom_codec;  // utf8.cpp: with a signature read and written
extern const Codec cesu8_codec;     // cesu8.cpp
extern const Codec bocu1_codec;     // bocu1.cpp
extern const Codec scsu_codec;      // scsu.cpp

// utf16.cpp
extern const Codec utf16_codec;  // byte-order mark read and written
extern const Codec utf16be_codec;
extern const Codec utf16le_codec;
extern const Codec utf16be_bom_codec;  // with a signature dropped and written
extern const Codec utf16le_bom_codec;
extern const Codec ucs2_codec;  // byte-order mark read and written
extern const Codec ucs2be_codec;
extern const Codec ucs2le_codec;
extern const Codec ucs2_internal_codec;  // machine byte order

// ucs4.cpp: UTF-32 and UCS-4 share their codecs.
extern const Codec utf32_codec;  // byte-order mark read and written
extern const Codec utf32be_codec;
extern const Codec utf32le_codec;
extern const Codec ucs4_internal_codec;  // machine byte order

extern const Codec utf7_codec;       // utf7.cpp
extern const Codec utf7_imap_codec;  // utf7.cpp: IMAP mailbox names

}  // namespace chset
