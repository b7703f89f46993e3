// Two builds of the library in one process, the same conversion alternated
// between them: on a machine shared with other work, a change of its load
// falls on both builds alike, which timing one build after the other does
// not give.
//
//   bench_ab OLD/libchset.so NEW/libchset.so FILE FROM TO [ROUNDS]
//
// converts FILE from FROM to TO through a 64 KB output buffer ROUNDS times
// (20 by default) with each build, in turns and each round in the other
// order, and prints each build's fastest and median time and the median of
// the rounds' NEW / OLD.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Descriptor = void *;

struct Build {
  Descriptor (*open)(const char *, const char *);
  size_t (*convert)(Descriptor, const char **, size_t *, char **, size_t *);
  int (*close)(Descriptor);
};

Build load(const char *path) {
  // RTLD_LOCAL: each build's symbols stay its own.
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "bench_ab: %s\n", dlerror());
    std::exit(2);
  }
  Build b;
  b.open = reinterpret_cast<decltype(b.open)>(dlsym(handle, "libchset_open"));
  b.convert = reinterpret_cast<decltype(b.convert)>(dlsym(handle, "libchset"));
  b.close = reinterpret_cast<decltype(b.close)>(dlsym(handle, "libchset_close"));
  if (!b.open || !b.convert || !b.close) {
    std::fprintf(stderr, "bench_ab: %s: not a libchset\n", path);
    std::exit(2);
  }
  return b;
}

// Milliseconds to convert IN with CD.
double once(const Build &b, Descriptor cd, const std::string &in) {
  static char buf[1 << 16];
  const auto t0 = std::chrono::steady_clock::now();
  b.convert(cd, nullptr, nullptr, nullptr, nullptr);
  const char *ip = in.data();
  size_t il = in.size();
  while (il > 0) {
    char *op = buf;
    size_t ol = sizeof buf;
    if (b.convert(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) && errno != E2BIG) {
      std::fprintf(stderr, "bench_ab: the input does not convert (errno %d)\n", errno);
      std::exit(1);
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: bench_ab OLD.so NEW.so FILE FROM TO [ROUNDS]\n");
    return 2;
  }
  const Build old_build = load(argv[1]), new_build = load(argv[2]);
  std::ifstream file(argv[3], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "bench_ab: cannot read %s\n", argv[3]);
    return 2;
  }
  const std::string in{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const int rounds = argc > 6 ? std::max(1, std::atoi(argv[6])) : 20;
  Descriptor cd_old = old_build.open(argv[5], argv[4]), cd_new = new_build.open(argv[5], argv[4]);
  if (cd_old == reinterpret_cast<Descriptor>(-1) || cd_new == reinterpret_cast<Descriptor>(-1)) {
    std::fprintf(stderr, "bench_ab: cannot open %s -> %s\n", argv[4], argv[5]);
    return 2;
  }
  once(old_build, cd_old, in);  // warm-up
  once(new_build, cd_new, in);
  std::vector<double> t_old, t_new, ratio;
  for (int r = 0; r < rounds; r++) {
    double a, b;
    if (r % 2) {
      b = once(new_build, cd_new, in);
      a = once(old_build, cd_old, in);
    } else {
      a = once(old_build, cd_old, in);
      b = once(new_build, cd_new, in);
    }
    t_old.push_back(a);
    t_new.push_back(b);
    ratio.push_back(b / a);
  }
  std::printf("%s -> %s: old fastest %.2f ms, median %.2f; new fastest %.2f ms, median %.2f; "
              "new / old %.3f (median of the rounds)\n",
              argv[4], argv[5], *std::min_element(t_old.begin(), t_old.end()), median(t_old),
              *std::min_element(t_new.begin(), t_new.end()), median(t_new), median(ratio));
  old_build.close(cd_old);
  new_build.close(cd_new);
  return 0;
}
