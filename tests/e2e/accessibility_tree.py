#!/usr/bin/python3
"""What a screen reader gets from a program: its accessibility tree, read
over AT-SPI on the session's accessibility bus, printed as one line of JSON.

Usage: accessibility_tree.py PID
  Prints [{"role", "name", "states", "children"}...], the windows of the
  program whose process is PID (roles and states by AT-SPI's names, such as
  "push button" and "focused").

Run by Debian's Python, which has the bindings of GLib and AT-SPI."""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Deeper than any window of the shell, and bounded for a page gone wrong.
MAX_DEPTH = 40
MAX_NODES = 5000


def node(accessible, depth, budget):
    budget[0] -= 1
    states = accessible.get_state_set()
    entry = {
        "role": accessible.get_role_name(),
        "name": accessible.get_name() or "",
        "states": [Atspi.StateType(state).value_nick for state in states.get_states()],
        "children": [],
    }
    if depth < MAX_DEPTH:
        for index in range(accessible.get_child_count()):
            if budget[0] <= 0:
                break
            child = accessible.get_child_at_index(index)
            if child is not None:
                entry["children"].append(node(child, depth + 1, budget))
    return entry


def program(pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def main():
    pid = int(sys.argv[1])
    # A program registers with the bus a moment after it starts.
    application = None
    for _ in range(50):
        application = program(pid)
        if application is not None:
            break
        time.sleep(0.2)
    if application is None:
        print(json.dumps({"error": f"no program with process {pid} on the accessibility bus"}))
        return
    budget = [MAX_NODES]
    windows = [node(application.get_child_at_index(index), 0, budget)
               for index in range(application.get_child_count())]
    print(json.dumps(windows))


if __name__ == "__main__":
    main()
