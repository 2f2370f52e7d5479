// The POSIX calls the effect's tests make (through their temporary folder and the JPEG
// fixtures) that the Windows C runtime lacks, for the tests built for Windows (included before
// each of their sources).
#pragma once

#include <direct.h>

#include <cstdlib>
#include <cstring>

inline char* mkdtemp(char* pattern) {
  if (_mktemp_s(pattern, std::strlen(pattern) + 1) != 0 || _mkdir(pattern) != 0) {
    return nullptr;
  }
  return pattern;
}

// Windows has no named pipes in its file system; no test built for it makes one.
inline int mkfifo(const char*, int) {
  return -1;
}
