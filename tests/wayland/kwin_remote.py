"""Drives a headless KWin over its session bus, for the compositor matrix.

    kwin_remote.py script FILE     loads the KWin script FILE, runs it and unloads it
    kwin_remote.py screenshot OUT  writes the whole workspace to OUT as a binary PPM

The screenshot comes through ScreenShot2, which KWin answers only for programs it trusts
unless KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 is set in its environment. Where KWin's
screenshot effect cannot run (KWin 6 has it only with OpenGL compositing, and its virtual
backend composites with QPainter when there is no render node), it exits with status 3.
"""
import os
import sys
import threading

from gi.repository import Gio, GLib

KWIN = "org.kde.KWin"


def call(bus, path, interface, method, args=None, fds=None):
    reply, _ = bus.call_with_unix_fd_list_sync(KWIN, path, interface, method, args, None,
                                               Gio.DBusCallFlags.NONE, -1, fds, None)
    return reply.unpack() if reply is not None else ()


def run_script(bus, path):
    scripting = ("/Scripting", "org.kde.kwin.Scripting")
    name = "smoke-matrix"
    call(bus, *scripting, "unloadScript", GLib.Variant("(s)", (name,)))
    (number,) = call(bus, *scripting, "loadScript", GLib.Variant("(ss)", (path, name)))
    if number < 0:
        sys.exit("kwin_remote.py: KWin did not load " + path)
    # KWin 5 puts the loaded script at /<number>, KWin 6 at /Scripting/Script<number>.
    for object_path in ("/Scripting/Script%d" % number, "/%d" % number):
        try:
            call(bus, object_path, "org.kde.kwin.Script", "run")
            break
        except GLib.Error:
            continue
    else:
        sys.exit("kwin_remote.py: no script object for " + path)
    call(bus, *scripting, "unloadScript", GLib.Variant("(s)", (name,)))


# QImage formats KWin may send: 32 bits a pixel, blue first in memory (RGB32, ARGB32 and
# its premultiplied form), or red first (the RGBX8888 and RGBA8888 forms).
BLUE_FIRST = {4, 5, 6}
RED_FIRST = {16, 17, 18}


# The raw pixels KWin writes into a pipe, and its description of them.
def capture_workspace(bus):
    reading, writing = os.pipe()
    chunks = []

    def drain():
        with os.fdopen(reading, "rb") as pipe:
            chunks.append(pipe.read())

    # KWin may write before it answers: the pipe is read meanwhile.
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    fds = Gio.UnixFDList.new()
    index = fds.append(writing)
    os.close(writing)
    try:
        (results,) = call(bus, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                          "CaptureWorkspace", GLib.Variant("(a{sv}h)", ({}, index)), fds)
    finally:
        # The list's copy of the write end is the last: closed, the reader sees the end.
        for fd in fds.steal_fds():
            os.close(fd)
    reader.join()
    return chunks[0], results


def screenshot(bus, out):
    (supported,) = call(bus, "/Effects", "org.kde.kwin.Effects", "isEffectSupported",
                        GLib.Variant("(s)", ("screenshot",)))
    if not supported:
        print("KWin cannot take screenshots: its screenshot effect is not supported here")
        sys.exit(3)
    data, results = capture_workspace(bus)
    width, height = results["width"], results["height"]
    stride, image_format = results["stride"], results["format"]
    if image_format in BLUE_FIRST:
        red, blue = 2, 0
    elif image_format in RED_FIRST:
        red, blue = 0, 2
    else:
        sys.exit("kwin_remote.py: a screenshot in QImage format %d" % image_format)
    if len(data) < stride * height:
        sys.exit("kwin_remote.py: a screenshot of %d bytes, not %d" % (len(data), stride * height))
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[row * stride:row * stride + width * 4]
        into = row * width * 3
        rgb[into:into + width * 3:3] = line[red::4]
        rgb[into + 1:into + width * 3:3] = line[1::4]
        rgb[into + 2:into + width * 3:3] = line[blue::4]
    with open(out, "wb") as picture:
        picture.write(b"P6\n%d %d\n255\n" % (width, height))
        picture.write(rgb)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if len(sys.argv) == 3 and sys.argv[1] == "script":
        run_script(bus, sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "screenshot":
        screenshot(bus, sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
