"""The windows of one process in sway's tree (swaymsg -r -t get_tree, on standard input).

    sway_window.py PID

One line a window: "app_id title width height type x y", the title's blanks as underscores
and what is missing as "-"; width, height and the position x, y on the outputs are the
content's (window_rect, within the window's rect), the type con when tiled and floating_con
when floating.
"""
import json
import sys


def field(value):
    return "-" if value is None else str(value).replace(" ", "_")


def walk(node, pid):
    if node.get("pid") == pid:
        outer, inner = node["rect"], node["window_rect"]
        print(field(node.get("app_id")), field(node.get("name")), inner["width"],
              inner["height"], field(node.get("type")), outer["x"] + inner["x"],
              outer["y"] + inner["y"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child, pid)


walk(json.load(sys.stdin), int(sys.argv[1]))
