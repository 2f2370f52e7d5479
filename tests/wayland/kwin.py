#!/usr/bin/env python3
"""Drives a headless KWin over its session bus, for the compositor matrix.

    kwin.py script FILE     loads the KWin script FILE, runs it and unloads it
    kwin.py screenshot OUT  writes the whole workspace to OUT as a binary PPM

The screenshot comes through ScreenShot2, which KWin answers only for programs it trusts
unless KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 is set in its environment. Where KWin's
screenshot effect cannot run (KWin 6 has it only with OpenGL compositing, and its virtual
backend composites with QPainter when there is no render node), it exits with status 3.
"""
import os
import sys
import threading

import dbus

KWIN = "org.kde.KWin"


def run_script(path):
    bus = dbus.SessionBus()
    scripting = dbus.Interface(bus.get_object(KWIN, "/Scripting"), "org.kde.kwin.Scripting")
    name = "smoke-matrix"
    scripting.unloadScript(name, signature="s")
    number = int(scripting.loadScript(path, name, signature="ss"))
    if number < 0:
        sys.exit("kwin.py: KWin did not load " + path)
    # KWin 5 puts the loaded script at /<number>, KWin 6 at /Scripting/Script<number>.
    for object_path in ("/Scripting/Script%d" % number, "/%d" % number):
        try:
            script = dbus.Interface(bus.get_object(KWIN, object_path), "org.kde.kwin.Script")
            script.run()
            break
        except dbus.exceptions.DBusException:
            continue
    else:
        sys.exit("kwin.py: no script object for " + path)
    scripting.unloadScript(name, signature="s")


# QImage formats KWin may send: 32 bits a pixel, blue first in memory (RGB32, ARGB32 and
# its premultiplied form), or red first (the RGBX8888 and RGBA8888 forms).
BLUE_FIRST = {4, 5, 6}
RED_FIRST = {16, 17, 18}


def screenshot(out):
    bus = dbus.SessionBus()
    effects = dbus.Interface(bus.get_object(KWIN, "/Effects"), "org.kde.kwin.Effects")
    if not effects.isEffectSupported("screenshot"):
        print("KWin cannot take screenshots: its screenshot effect is not supported here")
        sys.exit(3)
    shooter = dbus.Interface(bus.get_object(KWIN, "/org/kde/KWin/ScreenShot2"),
                             "org.kde.KWin.ScreenShot2")
    reading, writing = os.pipe()
    chunks = []

    def drain():
        with os.fdopen(reading, "rb") as pipe:
            chunks.append(pipe.read())

    # KWin may write before it answers: the pipe is read meanwhile.
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        results = shooter.CaptureWorkspace(dbus.Dictionary({}, signature="sv"),
                                           dbus.types.UnixFd(writing))
    finally:
        os.close(writing)
    reader.join()
    data = chunks[0]
    width, height = int(results["width"]), int(results["height"])
    stride, image_format = int(results["stride"]), int(results["format"])
    if image_format in BLUE_FIRST:
        red, blue = 2, 0
    elif image_format in RED_FIRST:
        red, blue = 0, 2
    else:
        sys.exit("kwin.py: a screenshot in QImage format %d" % image_format)
    if len(data) < stride * height:
        sys.exit("kwin.py: a screenshot of %d bytes, not %d" % (len(data), stride * height))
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
    if len(sys.argv) == 3 and sys.argv[1] == "script":
        run_script(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "screenshot":
        screenshot(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
