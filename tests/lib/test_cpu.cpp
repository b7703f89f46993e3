// The instruction-set level of the kernels: what CHSET_CPU asks for, capped
// at the processor's level, and every kernel selection following it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kernels/cpu.h"
#include "kernels/dbcs_encode.h"
#include "kernels/kernels.h"
#include "sbcs.h"

namespace chset {
namespace {

constexpr CpuLevel kLevels[] = {CpuLevel::scalar, CpuLevel::ssse3, CpuLevel::avx2, CpuLevel::avx512};

TEST(CpuLevel, RequestIsCappedAtTheProcessor) {
  struct Row {
    const char *request;
    CpuLevel most, level;
  };
  const Row rows[] = {
      {nullptr, CpuLevel::avx512, CpuLevel::avx512}, {"scalar", CpuLevel::avx512, CpuLevel::scalar},
      {"ssse3", CpuLevel::avx512, CpuLevel::ssse3},  {"avx2", CpuLevel::avx512, CpuLevel::avx2},
      {"avx512", CpuLevel::avx512, CpuLevel::avx512}, {"avx512", CpuLevel::avx2, CpuLevel::avx2},
      {"avx2", CpuLevel::ssse3, CpuLevel::ssse3},    {"ssse3", CpuLevel::scalar, CpuLevel::scalar},
      {"scalar", CpuLevel::scalar, CpuLevel::scalar}, {nullptr, CpuLevel::avx2, CpuLevel::avx2},
      // Unknown values are ignored: the processor's level.
      {"", CpuLevel::avx2, CpuLevel::avx2},          {"AVX2", CpuLevel::avx512, CpuLevel::avx512},
      {"avx", CpuLevel::avx512, CpuLevel::avx512},   {"avx2 ", CpuLevel::avx512, CpuLevel::avx512},
      {"sse2", CpuLevel::ssse3, CpuLevel::ssse3},    {"avx1024", CpuLevel::avx2, CpuLevel::avx2},
  };
  for (const Row &row : rows)
    EXPECT_EQ(cpu_level_for(row.request, row.most), row.level)
        << (row.request ? row.request : "(unset)") << " on " << cpu_level_name(row.most);
  for (const CpuLevel level : kLevels) EXPECT_EQ(cpu_level_for(cpu_level_name(level), CpuLevel::avx512), level);
}

// The level of this process is CHSET_CPU's, capped; each kernel is there
// exactly when the level has it.  When CHSET_CPU_EXPECT is set (by the test
// below, which runs this one in a process of its own), the level is also
// the one it names.
TEST(CpuLevel, KernelsFollowTheLevel) {
  const CpuLevel level = cpu_level();
  EXPECT_EQ(level, cpu_level_for(std::getenv("CHSET_CPU"), cpu_processor_level()));
  EXPECT_LE(level, cpu_processor_level());
  if (const char *expect = std::getenv("CHSET_CPU_EXPECT")) {
    EXPECT_STREQ(cpu_level_name(level), expect);
  }

  const bool ssse3 = level >= CpuLevel::ssse3, avx2 = level >= CpuLevel::avx2, avx512 = level >= CpuLevel::avx512;
  EXPECT_EQ(utf8_encoder_ssse3() != nullptr, ssse3);
  EXPECT_EQ(utf8_encoder_avx2() != nullptr, avx2);
  EXPECT_EQ(utf8_encoder_avx512() != nullptr, avx512);
  EXPECT_EQ(utf8_vector_encoder() != nullptr, ssse3);
  EXPECT_EQ(utf8_windows_16() != nullptr, ssse3);
  EXPECT_EQ(utf8_windows_32() != nullptr, avx2);
  EXPECT_EQ(utf8_windows_64() != nullptr, avx512);
  EXPECT_EQ(utf8_utf16_windows_32() != nullptr, avx2);
  EXPECT_EQ(utf8_utf16_windows_64() != nullptr, avx512);
  EXPECT_EQ(utf8_bulk_decoder(Utf8Bulk::windows_16) != nullptr, ssse3);
  EXPECT_EQ(utf8_bulk_decoder(Utf8Bulk::windows_32) != nullptr, avx2);
  EXPECT_EQ(utf8_bulk_decoder(Utf8Bulk::windows_64) != nullptr, avx512);
  EXPECT_EQ(latin_to_utf8_run(1) != nullptr, avx2);
  EXPECT_EQ(latin_to_utf8_run(2) != nullptr, avx512);
  EXPECT_EQ(utf8_to_latin_run(1) != nullptr, avx2);
  EXPECT_EQ(utf8_to_latin_run(2) != nullptr, avx512);
  EXPECT_EQ(utf16le_to_utf8_run(1) != nullptr, avx2);
  EXPECT_EQ(utf16le_to_utf8_run(2) != nullptr, avx512);
  EXPECT_EQ(sbcs_to_utf8_run(2) != nullptr, avx512);
  EXPECT_EQ(dbcs_piece_avx2() != nullptr, avx2);
  // Asking for more than the level gives the level (the default).
  EXPECT_EQ(sbcs_limit_vectors(3), avx512 ? 2 : avx2 ? 1 : 0);
}

// Runs the test above in a process of its own under each value of
// CHSET_CPU, unknown ones included.
TEST(CpuLevel, EnvironmentSetsTheLevel) {
  struct Row {
    const char *request;
    CpuLevel asked;  // the level named (the processor's for an unknown one)
  };
  const CpuLevel most = cpu_processor_level();
  const Row rows[] = {{"scalar", CpuLevel::scalar}, {"ssse3", CpuLevel::ssse3}, {"avx2", CpuLevel::avx2},
                      {"avx512", CpuLevel::avx512}, {"fastest", most},          {"", most}};
  for (const Row &row : rows) {
    const CpuLevel expect = row.asked < most ? row.asked : most;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("CHSET_CPU", row.request, 1);
      setenv("CHSET_CPU_EXPECT", cpu_level_name(expect), 1);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 1);
      execl("/proc/self/exe", "libchset_tests", "--gtest_filter=CpuLevel.KernelsFollowTheLevel",
            static_cast<char *>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "CHSET_CPU=" << row.request << " on " << cpu_level_name(most) << ": status " << status;
  }
}

}  // namespace
}  // namespace chset
