"""Drives headless mutter through its D-Bus API, on the session bus mutter runs on.

  mutter_remote.py keys KEY...      holds the keys down in order, then lets them go
                                    (RemoteDesktop's virtual keyboard)
  mutter_remote.py screenshot FILE  one frame of the monitor, as raw BGRx pixels
                                    (ScreenCast, through PipeWire and gst-launch-1.0)

mutter ends a session when the connection that made it closes, so each command makes its own
session, uses it and stops it in this one process.
"""

import subprocess
import sys
import time

from gi.repository import Gio, GLib

KEYSYMS = {"Shift_L": 0xFFE1, "Super_L": 0xFFEB, "Alt_L": 0xFFE9, "Tab": 0xFF09, "F4": 0xFFC1,
           "Return": 0xFF0D, "a": 0x61, "h": 0x68}
REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
SCREEN_CAST = "org.gnome.Mutter.ScreenCast"
# How long mutter and PipeWire get to bring up a stream and its first frame.
STREAM_SECONDS = 20


def call(bus, service, path, interface, method, args=None):
    reply = bus.call_sync(service, path, interface, method, args, None,
                          Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack() if reply is not None else ()


def press_keys(bus, names):
    (session,) = call(bus, REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP,
                      "CreateSession")
    interface = REMOTE_DESKTOP + ".Session"
    call(bus, REMOTE_DESKTOP, session, interface, "Start")
    # mutter adds the session's keyboard with its first key, and a client binds the keyboard
    # only then: it would see that key's release without its press. A tap of Shift, which
    # means nothing alone, brings the keyboard in first.
    for pressed in (True, False):
        call(bus, REMOTE_DESKTOP, session, interface, "NotifyKeyboardKeysym",
             GLib.Variant("(ub)", (KEYSYMS["Shift_L"], pressed)))
    time.sleep(0.3)
    keysyms = [KEYSYMS[name] for name in names]
    strokes = [(keysym, True) for keysym in keysyms]
    strokes += [(keysym, False) for keysym in reversed(keysyms)]
    for keysym, pressed in strokes:
        call(bus, REMOTE_DESKTOP, session, interface, "NotifyKeyboardKeysym",
             GLib.Variant("(ub)", (keysym, pressed)))
        # Key bindings see the keys one by one, as typed.
        time.sleep(0.05)
    call(bus, REMOTE_DESKTOP, session, interface, "Stop")


# The PipeWire node of the stream, which mutter announces once the session has started.
def started_stream_node(bus, session, stream):
    nodes = []
    loop = GLib.MainLoop()

    def added(_bus, _sender, _path, _interface, _signal, args):
        nodes.append(args.unpack()[0])
        loop.quit()

    bus.signal_subscribe(None, SCREEN_CAST + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(bus, SCREEN_CAST, session, SCREEN_CAST + ".Session", "Start")
    GLib.timeout_add_seconds(STREAM_SECONDS, loop.quit)
    loop.run()
    if not nodes:
        sys.exit("mutter announced no PipeWire stream")
    return nodes[0]


def screenshot(bus, file):
    (session,) = call(bus, SCREEN_CAST, "/org/gnome/Mutter/ScreenCast", SCREEN_CAST,
                      "CreateSession", GLib.Variant("(a{sv})", ({},)))
    # The monitor "": the primary one, the only one here.
    (stream,) = call(bus, SCREEN_CAST, session, SCREEN_CAST + ".Session", "RecordMonitor",
                     GLib.Variant("(sa{sv})", ("", {})))
    node = started_stream_node(bus, session, stream)
    # BGRx is what mutter offers in shared memory: the frame is written as it comes, with no
    # converter.
    gst = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", f"path={node}",
                          "num-buffers=1", "!", "video/x-raw,format=BGRx", "!", "filesink",
                          f"location={file}"], timeout=STREAM_SECONDS, check=False)
    call(bus, SCREEN_CAST, session, SCREEN_CAST + ".Session", "Stop")
    if gst.returncode != 0:
        sys.exit(f"gst-launch-1.0 failed with status {gst.returncode}")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "keys":
        press_keys(bus, args)
    elif command == "screenshot":
        screenshot(bus, args[0])
    else:
        sys.exit(f"unknown command {command}")


main()
