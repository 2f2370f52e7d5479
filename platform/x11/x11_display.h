// The X11 backend's display: the process's one connection, the atoms it interns, the error
// handler and trap, waiting on the connection, and whether a window manager runs. The window,
// GLX and message-box files all stand on it; it calls none of them.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace x11 {

// The process's one connection, opened when the backend is chosen; null without one. Opening
// is tried once; when it fails, one line says why (DISPLAY unset, or which display).
Display* Connect();
Display* Connection();

// The atoms the layer uses, interned once when the connection opens.
struct Atoms {
  Atom wmProtocols;
  Atom wmDeleteWindow;
  Atom netWmPing;
  Atom netWmName;
  Atom netWmIconName;
  Atom utf8String;
  Atom netWmPid;
  Atom netWmWindowType;
  Atom netWmWindowTypeNormal;
  Atom netWmWindowTypeDialog;
  Atom netSupported;
  Atom netSupportingWmCheck;
  Atom netFrameExtents;
  Atom netRequestFrameExtents;
  Atom wmState;
  Atom netWmState;
  Atom netWmStateHidden;
  Atom netWmStateModal;
  Atom manager;
  Atom wmScreenSelection;  // WM_S<screen>: owned by the screen's window manager (ICCCM)
  Atom cmScreenSelection;  // _NET_WM_CM_S<screen>: owned by a compositing manager (EWMH)
};
const Atoms& GetAtoms();

// Between these two calls X errors are caught instead of reported; the second returns the
// first error code caught (Success when none) after a round trip to the server. A trap set
// inside another catches its own errors and leaves the outer one's as they were.
void TrapErrors();
int UntrapErrors();

// Errors outside a trap are kept until this reports them, each kind once: after the events
// are taken in, when a window destroyed by another client is known, so that errors about its
// resources, named with ForgetResource, are left out.
void ReportErrors();
void ForgetResource(XID resource);

// Waits up to timeoutMs for the connection to have something to read; false on timeout.
bool WaitForEvents(Display* display, int timeoutMs);

// The items of a property of 32-bit items (CARDINAL, ATOM, WINDOW) of that type, as Xlib hands
// them out (one long each); none when it is absent or of another type.
std::vector<unsigned long> ReadProperty(Window handle, Atom property, Atom type);

// An EWMH window manager is running: the window named by the root's _NET_SUPPORTING_WM_CHECK
// still exists and names itself. Asked afresh each time, since managers come and go.
bool ManagerIsRunning();

// A running EWMH manager lists the feature in _NET_SUPPORTED (a manager that went away can
// leave its list behind).
bool ManagerSupports(Atom feature);

// Whether a window manager runs, as last learnt: the WM_S<screen> selection has an owner
// (ICCCM) or an EWMH check window names itself. Those windows are watched, so that their
// destruction says the manager went; a new one announces itself on the root (a MANAGER
// message, or a new _NET_SUPPORTING_WM_CHECK). Read when the connection opens.
bool ManagerPresent();

enum class ManagerChange { kNone, kGone, kArrived };
// Takes an event about the manager's presence (on the root or a watched window): kGone when
// the last manager went, kArrived when another one took over (or the first came), kNone for
// any other event.
ManagerChange NoteManagerEvent(const XEvent& event);

// A compositing manager runs: it redirects windows off screen, so the server reports them
// unobscured whatever covers them.
bool CompositorRunning();

}  // namespace x11
