// The host: the program's entry and message loop, and the window procedure with its pixel
// format, rendering context and debug output.
#pragma once

#include "platform/win32.h"

// The window's class name and caption.
extern const char kTitle[];

// Raised once the effect is set up; the paint handler draws only while it is set.
extern bool g_running;
extern HDC g_hdc;
extern HGLRC g_hglrc;

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetupPixelFormat(HDC hdc);
void ResizeViewport(int width, int height);
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
