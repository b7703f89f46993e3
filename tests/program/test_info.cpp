// The version text's numbers, the lines of the encoding list, and the
// canonical name that heads each line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "check_run.h"
#include "program.h"

namespace {

// VALUE packs the version number with the minor part in its low byte and the major part above it:
// 266 is 0x10A, so 1 and 10, printed as 1.10.
struct VersionCase {
  int value;
  const char *first_line;
};

TEST(Info, VersionNumbersFromTheLibrary) {
  const std::vector<VersionCase> cases = {
      {0x100, "chset (Orra libchset 1.0)\n"}, {266, "chset (Orra libchset 1.10)\n"},
      {257, "chset (Orra libchset 1.1)\n"},   {0x20FF, "chset (Orra libchset 32.255)\n"},
      {5, "chset (Orra libchset 0.5)\n"},
  };
  const int saved = _libchset_version;
  for (const VersionCase &c : cases) {
    // The version is changed in the child's memory alone, so each case starts from the library's
    // own number and the parent has nothing to restore.
    ChildResult r = run_in_child([&] {
      _libchset_version = c.value;
      print_version();
    });
    EXPECT_EQ(r.status, 0);
    // The newline is part of the comparison. If there were none, npos + 1 would wrap to 0 and the
    // empty string would fail to match.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line) << c.value;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
  }
  EXPECT_EQ(_libchset_version, saved);
}

TEST(Info, OneLinePerEncoding) {
  const char *const three[] = {"X-ONE", "ALIAS", "A2"};
  const char *const one[] = {"ONLY"};
  // A count of 0 still prints its newline, hence the empty line that ends the expected output.
  ChildResult r = run_in_child([&] {
    // Each call tells the library to go on.
    if (print_one(3, three, nullptr) != 0 || print_one(1, one, nullptr) != 0 ||
        print_one(0, nullptr, nullptr) != 0)
      _exit(3);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "X-ONE ALIAS A2\nONLY\n\n");
}

TEST(Info, EveryNameCanonicalizesToTheFirstOfItsLine) {
  std::vector<std::string> mismatches;
  libchsetlist(
      [](unsigned int count, const char *const *names, void *data) {
        // DATA carries the vector through the C callback. Mismatches are gathered rather than
        // asserted one by one, so a failure shows them all.
        auto *bad = static_cast<std::vector<std::string> *>(data);
        for (unsigned int i = 0; i < count; i++)
          if (std::string(chset_canonicalize(names[i])) != names[0])
            bad->push_back(std::string(names[i]) + " -> " + chset_canonicalize(names[i]));
        return 0;
      },
      &mismatches);
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
