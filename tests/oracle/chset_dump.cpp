// Prints what the library maps, for sweeps against reference tables.
//
//   chset_dump decode ENC   reads lines of hex bytes ("8140"); prints for each
//                           "<status> <offset> <code point>..." where status
//                           is OK, ILSEQ or EINVAL and offset the byte offset
//                           at which the conversion stopped.
//   chset_dump encode ENC   reads lines of hex code points ("3042 3044");
//                           prints "<status> <index> <hex bytes>" where index
//                           is the count of characters converted; the bytes
//                           of an OK line include the final return to the
//                           initial shift state.
// Every line is converted from the initial state, on its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chset.h"

namespace {

const char *status_name(int err) {
  return err == 0 ? "OK" : err == EILSEQ ? "ILSEQ" : err == EINVAL ? "EINVAL" : "E2BIG";
}

std::vector<unsigned> parse_hex_words(const std::string &line) {
  std::vector<unsigned> v;
  const char *p = line.c_str();
  while (*p) {
    char *end;
    unsigned long x = std::strtoul(p, &end, 16);
    if (end == p) break;
    v.push_back(static_cast<unsigned>(x));
    p = end;
  }
  return v;
}

std::vector<unsigned char> parse_hex_bytes(const std::string &line) {
  std::vector<unsigned char> v;
  for (size_t i = 0; i + 1 < line.size(); i += 2)
    v.push_back(static_cast<unsigned char>(std::strtoul(line.substr(i, 2).c_str(), nullptr, 16)));
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (std::strcmp(argv[1], "decode") && std::strcmp(argv[1], "encode"))) {
    std::fprintf(stderr, "usage: chset_dump decode|encode ENCODING\n");
    return 2;
  }
  const bool decode = std::strcmp(argv[1], "decode") == 0;
  libchset_t cd = decode ? libchset_open("UCS-4-INTERNAL", argv[2])
                         : libchset_open(argv[2], "UCS-4-INTERNAL");
  if (cd == reinterpret_cast<libchset_t>(-1)) {
    std::fprintf(stderr, "chset_dump: cannot open %s\n", argv[2]);
    return 2;
  }
  std::string line;
  char buf[1024];
  std::string outline;
  int c;
  while (true) {
    line.clear();
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) break;
    std::vector<unsigned char> input;
    if (decode) {
      input = parse_hex_bytes(line);
    } else {
      for (unsigned u : parse_hex_words(line)) {
        unsigned char b[4];
        std::memcpy(b, &u, 4);
        input.insert(input.end(), b, b + 4);
      }
    }
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    const char *in = reinterpret_cast<const char *>(input.data());
    size_t inleft = input.size();
    char *out = buf;
    size_t outleft = sizeof buf;
    size_t r = libchset(cd, &in, &inleft, &out, &outleft);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    if (!err && libchset(cd, nullptr, nullptr, &out, &outleft) == static_cast<size_t>(-1))
      err = errno;
    size_t done = input.size() - inleft;
    size_t produced = sizeof buf - outleft;
    outline.clear();
    char tmp[16];
    std::snprintf(tmp, sizeof tmp, "%s %zu", status_name(err), decode ? done : done / 4);
    outline += tmp;
    if (decode) {
      for (size_t i = 0; i + 4 <= produced; i += 4) {
        unsigned u;
        std::memcpy(&u, buf + i, 4);
        std::snprintf(tmp, sizeof tmp, " %04X", u);
        outline += tmp;
      }
    } else {
      if (produced) outline += ' ';
      for (size_t i = 0; i < produced; i++) {
        std::snprintf(tmp, sizeof tmp, "%02X", static_cast<unsigned char>(buf[i]));
        outline += tmp;
      }
    }
    outline += '\n';
    std::fputs(outline.c_str(), stdout);
    if (c == EOF) break;
  }
  libchset_close(cd);
  return 0;
}
