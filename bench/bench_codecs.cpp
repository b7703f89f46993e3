// Bytes per second of every codec's decoder and encoder, and the cost of a
// hook called per character or per run, through the public conversion call.
//
// The text is a mix of scripts; for each encoding it is first converted into
// that encoding, dropping what the encoding lacks, so every run converts
// valid text only.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <string>
#include <vector>

#include "chset.h"

namespace {

const char kSample[] =
    "The quick brown fox jumps over the lazy dog; 0123456789.\n"
    "Gr\u00fc\u00dfe aus K\u00f6ln, na\u00efve caf\u00e9, \u00e5ngstr\u00f6m, \u0141\u00f3d\u017a.\n"
    "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
    "\u043c\u044f\u0433\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a.\n"
    "\u0393\u03b1\u03b6\u03af\u03b5\u03c2 \u03ba\u03b1\u1f76 \u03bc\u03c5\u03c1\u03c4\u03b9\u1f72\u03c2.\n"
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3002\u6f22\u5b57\u3068\u304b\u306a\u3002\n"
    "\u4e2d\u6587\u7684\u6587\u672c\uff0c\u7b80\u4f53\u5b57\u3002\n"
    "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8\uc785\ub2c8\ub2e4.\n";

std::string convert_all(const char *to, const char *from, const std::string &in) {
  libchset_t cd = libchset_open(to, from);
  if (cd == reinterpret_cast<libchset_t>(-1)) return {};
  std::string out(in.size() * 4 + 64, '\0');
  const char *ip = in.data();
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  libchset(cd, &ip, &il, &op, &ol);
  libchset(cd, nullptr, nullptr, &op, &ol);
  libchset_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// About 1 MB of the sample in ENCODING.
std::string text_in(const char *encoding) {
  std::string utf8;
  while (utf8.size() < (1 << 20)) utf8 += kSample;
  std::string target = std::string(encoding) + "//IGNORE";
  return convert_all(target.c_str(), "UTF-8", utf8);
}

void hook(unsigned int, void *data) { ++*static_cast<unsigned *>(data); }
void run_hook(const unsigned int *, size_t n, void *data) { *static_cast<unsigned *>(data) += n; }

// How the characters reach the caller.
enum class Hooks { none, each, runs };

// Converts INPUT from FROM to TO once per iteration, through a 4096-byte
// output buffer as a stream converter does.
void run(benchmark::State &state, const char *from, const char *to, const std::string &input,
         Hooks hooked) {
  libchset_t cd = libchset_open(to, from);
  if (cd == reinterpret_cast<libchset_t>(-1) || input.empty()) {
    state.SkipWithError("cannot open");
    return;
  }
  unsigned count = 0;
  chset_hooks hooks = {hook, nullptr, &count};
  chset_run_hook runs = {run_hook, nullptr, &count};
  if (hooked != Hooks::none) libchsetctl(cd, CHSET_SET_HOOKS, &hooks);
  if (hooked == Hooks::runs) libchsetctl(cd, CHSET_SET_RUN_HOOK, &runs);
  char buf[4096];
  for (auto _ : state) {
    libchset(cd, nullptr, nullptr, nullptr, nullptr);
    const char *ip = input.data();
    size_t il = input.size();
    while (il > 0) {
      char *op = buf;
      size_t ol = sizeof buf;
      if (libchset(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && errno != E2BIG) break;
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  libchset_close(cd);
}

void register_all() {
  static std::vector<std::string> names;
  libchsetlist(
      [](unsigned int n, const char *const *list, void *) {
        if (n) names.push_back(list[0]);
        return 0;
      },
      nullptr);
  static std::vector<std::string> inputs;
  inputs.reserve(names.size() + 1);
  static const std::string ucs4 = text_in("UCS-4-INTERNAL");
  for (const std::string &name : names) {
    inputs.push_back(text_in(name.c_str()));
    const std::string *in = &inputs.back();
    const char *n = name.c_str();
    benchmark::RegisterBenchmark(("decode/" + name).c_str(), [n, in](benchmark::State &s) {
      run(s, n, "UCS-4-INTERNAL", *in, Hooks::none);
    });
    benchmark::RegisterBenchmark(("encode/" + name).c_str(), [n](benchmark::State &s) {
      std::string target = std::string(n) + "//IGNORE";
      run(s, "UCS-4-INTERNAL", target.c_str(), ucs4, Hooks::none);
    });
  }
  static const std::string utf8 = text_in("UTF-8");
  benchmark::RegisterBenchmark("hook/UTF-8-to-UTF-16LE/without", [](benchmark::State &s) {
    run(s, "UTF-8", "UTF-16LE", utf8, Hooks::none);
  });
  benchmark::RegisterBenchmark("hook/UTF-8-to-UTF-16LE/each", [](benchmark::State &s) {
    run(s, "UTF-8", "UTF-16LE", utf8, Hooks::each);
  });
  benchmark::RegisterBenchmark("hook/UTF-8-to-UTF-16LE/runs", [](benchmark::State &s) {
    run(s, "UTF-8", "UTF-16LE", utf8, Hooks::runs);
  });
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
