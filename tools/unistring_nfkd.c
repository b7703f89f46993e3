/* Prints the compatibility decomposition (NFKD) of every code point that has
 * one, as libunistring computes it: "XXXX YYYY ZZZZ..." per line, the code
 * point first.  Built and run by gen_translit.py. */
#include <stdint.h>
#include <stdio.h>
#include <uninorm.h>

int main(void) {
  for (uint32_t c = 0xA0; c < 0x30000; c++) {
    if (c >= 0xD800 && c < 0xE000) continue;
    uint32_t buf[32];
    size_t n = sizeof buf / sizeof buf[0];
    uint32_t *r = u32_normalize(UNINORM_NFKD, &c, 1, buf, &n);
    if (!r || (n == 1 && r[0] == c)) continue;
    printf("%04X", c);
    for (size_t i = 0; i < n; i++) printf(" %04X", r[i]);
    putchar('\n');
  }
  return 0;
}
