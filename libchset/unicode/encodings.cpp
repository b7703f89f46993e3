// The Unicode encodings and their names.
#include "unicode/codecs.h"

namespace chset {


namespace {

const char *const ucs4_internal_names[] = {"UCS-4-INTERNAL", nullptr};

const Encoding encodings[] = {
    {ucs4_internal_names, &ucs4_internal_codec, Group::unicode},
};

}  // namespace

const EncodingFamily unicode_family = {encodings, sizeof encodings / sizeof encodings[0]};

}  // namespace chset
