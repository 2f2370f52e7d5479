// The window's state, shared with the effect: written by the window procedure and WinMain.
#include "effect/effect.h"
#include "host/host.h"

int g_width;
int g_height;
bool g_running;
HDC g_hdc;
HGLRC g_hglrc;
