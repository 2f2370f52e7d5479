// The client size the scene is set up for: the effect's input from the window. The host's size
// handler is its one writer and InitEffect its reader; it is defined with the effect because
// the host drives the effect and not the other way round, and in a file of its own so that a
// host linked against a stand-in scene does not pull in the real one.
#include "effect/effect.h"

int g_width;
int g_height;
