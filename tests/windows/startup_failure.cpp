// The program's start-up with a runtime that refuses the floating-point set-up: its
// _controlfp_s, reached through the import table, fails. The start-up must show the "Fatal
// Blow" box and end with status 1 before main runs; main ends with 0, so a start-up that
// carried on reads as success.
#include <errno.h>

namespace {

int RefuseControlWord(unsigned int*, unsigned int, unsigned int) {
  return EINVAL;
}

}  // namespace

// The import table's entry for the runtime's call, filled in here instead of by the loader.
#if defined(__i386__)
#define CONTROLFP_IMPORT "__imp___controlfp_s"
#else
#define CONTROLFP_IMPORT "__imp__controlfp_s"
#endif
extern "C" {
int (*refused_controlfp_s)(unsigned int*, unsigned int,
                           unsigned int) __asm__(CONTROLFP_IMPORT) = RefuseControlWord;
}

int main() {
  return 0;
}
