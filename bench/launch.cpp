// Starts a program with its start time in the environment, so that the swap timer can tell
// how long the program took from exec to its first presented frame.
//
//   bench_launch PROGRAM [ARGUMENTS...]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_launch PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  setenv("SWAP_TIMER_T0", std::to_string(ns).c_str(), 1);
  execvp(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
