// The host's own state: the running flag, written by WinMain and read by the paint handler,
// and the device and rendering contexts, written by the window procedure. Defined apart from
// both so that neither file reaches into the other. (The client size the size handler writes
// is the effect's input and lives with the effect.)
#include "host/host.h"

bool g_running;
HDC g_hdc;
HGLRC g_hglrc;
