#!/usr/bin/env python3
"""Reads what a screen reader sees of a running application, through AT-SPI on the session's
accessibility bus. Run inside the session that tests/support/atspi-session.sh makes.

  atspi_probe.py tree APP [--wait REGEX] [--timeout S]
      Prints the application's accessibility tree, one object a line: depth, role, quoted name and
      states ("  frame 'Marlobe' [active,focusable]"). With --wait, reads the tree again until a line
      matches the pattern, and fails when none has within the timeout.
  atspi_probe.py focus APP [--match REGEX] [--timeout S] [--after COMMAND]
      Waits for a focus event of the application (with --match: one whose line matches) and prints the
      focused object as "role<TAB>name<TAB>window role<TAB>window name". With --after, the command runs
      (through the shell) once the listener is in place, so that the event it causes is not missed.
  atspi_probe.py focused APP
      Prints the object of the application that holds the focus now, in the same form, or fails.

Exit codes: 0 found, 1 not found or no such application, 3 no accessibility bus, 77 pyatspi missing.
"""

import argparse
import re
import subprocess
import sys
import time

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as error:
    print(f"SKIP: python3-pyatspi is not installed ({error})")
    sys.exit(77)


def role_of(accessible):
    return accessible.getRoleName().replace(" ", "-")


def states_of(accessible):
    states = accessible.getState().getStates()
    return ",".join(sorted(pyatspi.stateToString(state).replace(" ", "-") for state in states))


def describe(accessible):
    window = accessible
    while window is not None and role_of(window) not in ("frame", "dialog", "window"):
        window = window.parent
    window_role = role_of(window) if window is not None else ""
    window_name = window.name if window is not None else ""
    return f"{role_of(accessible)}\t{accessible.name}\t{window_role}\t{window_name}"


def desktop():
    try:
        return pyatspi.Registry.getDesktop(0)
    except Exception as error:  # noqa: BLE001 - any failure to reach the registry means no bus
        print(f"FAIL: no accessibility bus: {error}")
        sys.exit(3)


def find_application(name, timeout):
    deadline = time.monotonic() + timeout
    while True:
        for app in desktop():
            if app is not None and app.name == name:
                return app
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def tree_lines(node, depth=0, out=None):
    out = [] if out is None else out
    try:
        out.append(f"{'  ' * depth}{role_of(node)} {node.name!r} [{states_of(node)}]")
        for child in node:
            if child is not None:
                tree_lines(child, depth + 1, out)
    except Exception:  # noqa: BLE001 - an object may go away while the tree is read
        pass
    return out


def command_tree(args):
    app = find_application(args.app, args.timeout)
    if app is None:
        print(f"FAIL: no application named {args.app!r} on the accessibility bus")
        return 1
    deadline = time.monotonic() + args.timeout
    pattern = re.compile(args.wait) if args.wait else None
    while True:
        lines = tree_lines(app)
        if pattern is None or any(pattern.search(line) for line in lines):
            print("\n".join(lines))
            return 0
        if time.monotonic() >= deadline:
            print("\n".join(lines))
            print(f"FAIL: no object matches {args.wait!r}")
            return 1
        time.sleep(0.3)


def focused_object(app):
    # A page tab keeps its focused state while the focus is on a control after it, so the last focused
    # object in the tree's order is the one that holds the focus.
    found = []

    def search(node):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found.append(node)
            for child in node:
                if child is not None:
                    search(child)
        except Exception:  # noqa: BLE001
            pass

    search(app)
    return found[-1] if found else None


def command_focused(args):
    app = find_application(args.app, args.timeout)
    if app is None:
        print(f"FAIL: no application named {args.app!r} on the accessibility bus")
        return 1
    found = focused_object(app)
    if found is None:
        print("FAIL: no object has the focus")
        return 1
    print(describe(found))
    return 0


def command_focus(args):
    if find_application(args.app, args.timeout) is None:
        print(f"FAIL: no application named {args.app!r} on the accessibility bus")
        return 1
    pattern = re.compile(args.match) if args.match else None
    result = {}

    def on_event(event):
        if not event.detail1:
            return
        source = event.source
        try:
            if source.getApplication().name != args.app:
                return
            line = describe(source)
        except Exception:  # noqa: BLE001
            return
        if pattern is None or pattern.search(line):
            result["line"] = line
            pyatspi.Registry.stop()

    def on_timeout():
        pyatspi.Registry.stop()
        return False

    def run_after():
        subprocess.Popen(args.after, shell=True)
        return False

    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")
    GLib.timeout_add(int(args.timeout * 1000), on_timeout)
    if args.after:
        GLib.timeout_add(200, run_after)
    pyatspi.Registry.start()
    if "line" not in result:
        print("FAIL: no focus event" + (f" matching {args.match!r}" if args.match else ""))
        return 1
    print(result["line"])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    tree = sub.add_parser("tree")
    tree.add_argument("app")
    tree.add_argument("--wait")
    tree.add_argument("--timeout", type=float, default=30)
    focus = sub.add_parser("focus")
    focus.add_argument("app")
    focus.add_argument("--match")
    focus.add_argument("--after")
    focus.add_argument("--timeout", type=float, default=30)
    focused = sub.add_parser("focused")
    focused.add_argument("app")
    focused.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()
    handlers = {"tree": command_tree, "focus": command_focus, "focused": command_focused}
    return handlers[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
