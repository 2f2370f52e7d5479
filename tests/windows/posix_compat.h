// The one POSIX call the effect's tests make (through their temporary folder) that the Windows
// C runtime lacks, for the tests built for Windows (included before each of their sources).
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
