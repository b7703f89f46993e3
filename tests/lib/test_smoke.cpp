/*
 * Converts two Latin-1 bytes to native-order UCS-4 and checks that eight of the sixteen output
 * bytes remain.
 */
#include <gtest/gtest.h>
#include "chset.h"
TEST(Smoke, Latin1ToUcs4) {
  libchset_t cd = libchset_open("UCS-4-INTERNAL", "latin1");
  ASSERT_NE(cd, (libchset_t)-1);
  const char *in = "a\xe9";
  size_t inl = 2;
  char buf[16];
  char *out = buf;
  size_t outl = sizeof buf;
  EXPECT_EQ(libchset(cd, &in, &inl, &out, &outl), 0u);
  EXPECT_EQ(outl, 8u);
  libchset_close(cd);
}
