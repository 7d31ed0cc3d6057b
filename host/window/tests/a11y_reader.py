"""What a screen reader sees of the dialog, read from the accessibility bus with pyatspi, and what it
can do there: one command a run, on the application with the process ID given.

  a11y_reader.py PID wait TITLE              until a window of that title is on the bus
  a11y_reader.py PID dump [TITLE]            the tree (role, name, states, text, value, extents) as JSON
  a11y_reader.py PID expect TITLE FILE       the window against the controls FILE lists
  a11y_reader.py PID press TITLE ROLE NAME   the control's own action (click, press, activate)
  a11y_reader.py PID focus TITLE ROLE NAME   gives it the focus: asked of the toolkit, else Tab by Tab
  a11y_reader.py PID focused TITLE           "ROLE|NAME" of the control with the focus
  a11y_reader.py PID choose TITLE NAME ITEM  opens the popup (its chosen item the selected one) and picks
                                             the item with the keys
  a11y_reader.py PID other TITLE             the title of a window that opens beside this one
  a11y_reader.py PID extents TITLE ROLE NAME "X Y W H" of the control in its window
  a11y_reader.py PID cycle TITLE FILE        Tab from control to control: the order FILE lists
  a11y_reader.py PID layout TITLE X Y W H SW SH
                                             each control within the window (at X,Y, W by H) and
                                             the screen (SW by SH), none over another

A name is the text itself (a trailing colon aside, which a label may or may not keep), or /REGEX/.
An expectations FILE has one control a line, `ROLE | NAME | STATES | TEXT`; STATES are words among
enabled, checked, focused, selected, each of which may be negated with `!`, and `hidden` (no such
control is shown); TEXT, when given, is `=TEXT` (what the field holds, or the popup's chosen item) or
`~REGEX` (what it shows matches), or `!TEXT` (which nothing of the control may expose: a password
field's clear text). A line
`ignore | ROLE | NAME` leaves such controls out of the check that no other control shows; a line
`partial` leaves that check out.
A cycle FILE lists `ROLE | NAME` a line, each stop of the Tab ring in order; a line starting with
`?` is a stop that may be missing (a radio button the group's chosen one stands for).
Failures go to standard output, one a line; the exit status is 1 when there is any.
"""

import json
import os
import re
import subprocess
import sys
import time

import pyatspi

# What a person acts on or reads in the window, the roles a screen reader stops at.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
    "entry", "image", "icon", "spin button", "slider", "menu button", "label", "static", "link",
}
# The roles that take input, whose extents must not lie over one another.
INPUT_ROLES = CONTROL_ROLES - {"label", "static", "image", "icon"}
STATE_WORDS = {
    "enabled": ("sensitive", "enabled"),
    "checked": ("checked",),
    "focused": ("focused",),
    "selected": ("selected",),
}
ACTIONS = ("click", "press", "activate", "toggle")
RADIO_ROLES = ("radio button",)


def role_of(node):
    return node.getRoleName()


def states_of(node):
    try:
        return {state.value_nick for state in node.getState().getStates()}
    except Exception:  # an object that went away while it was read
        return set()


def children(node):
    try:
        return [child for child in node if child is not None]
    except Exception:
        return []


def extents(node):
    try:
        box = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        return (box.x, box.y, box.width, box.height)
    except Exception:
        return None


def text_of(node):
    try:
        text = node.queryText()
        # The whole text by its length: some toolkits give nothing for the end -1.
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except Exception:
        return None


def shown(node):
    """Shown to the person: visible, and not folded away into nothing."""
    if "visible" not in states_of(node) and "showing" not in states_of(node):
        return False
    box = extents(node)
    return box is None or (box[2] > 0 and box[3] > 0)


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def windows(pid):
    app = application(pid)
    return children(app) if app is not None else []


def window(pid, title):
    for candidate in windows(pid):
        if candidate.name == title:
            return candidate
    return None


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


def normal(name):
    name = (name or "").strip()
    # What GTK says of a widget nobody named is its type's name: no name for a person.
    if re.fullmatch(r"Gtk[A-Z][A-Za-z]*", name):
        return ""
    return re.sub(r"\s*:\s*$", "", name)


def name_matches(pattern, name):
    if len(pattern) > 1 and pattern.startswith("/") and pattern.endswith("/"):
        return re.search(pattern[1:-1], normal(name), re.IGNORECASE) is not None
    return normal(pattern) == normal(name)


def describe(node):
    return "%s %r" % (role_of(node), node.name)


def node_tree(node):
    item = {
        "role": role_of(node),
        "name": node.name,
        "states": sorted(states_of(node)),
        "extents": extents(node),
    }
    text = text_of(node)
    if text is not None:
        item["text"] = text
    value = value_of(node)
    if value is not None:
        item["value"] = value
    kids = [node_tree(child) for child in children(node)]
    if kids:
        item["children"] = kids
    return item


def chosen_item(node):
    """A popup's chosen item as it shows it: its selected item, else the text it shows."""
    try:
        selection = node.querySelection()
        if selection.nSelectedChildren > 0:
            return selection.getSelectedChild(0).name
    except Exception:
        pass
    shown_texts = [
        inner.name or text_of(inner) or ""
        for inner in walk(node)
        if inner is not node and role_of(inner) in ("label", "static", "text") and shown(inner)
    ]
    return " ".join(text for text in shown_texts if text)


def exposed_texts(node):
    """Everything a screen reader can read of a control and what it holds."""
    texts = []
    for inner in walk(node):
        texts.append(inner.name or "")
        texts.append(inner.description or "")
        texts.append(text_of(inner) or "")
        value = value_of(inner)
        if value is not None:
            texts.append(str(value))
    return texts


def find(root, role, name):
    return [node for node in walk(root) if role_of(node) == role and name_matches(name, node.name)]


def find_shown(root, role, name):
    return [node for node in find(root, role, name) if shown(node)]


def within(node, others):
    """Whether node is one of others or inside one of them."""
    ancestor = node
    while ancestor is not None:
        if any(ancestor == other for other in others):
            return True
        try:
            ancestor = ancestor.parent
        except Exception:
            return False
    return False


def parse_expectations(path):
    expected, ignored, partial = [], [], False
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line == "partial":
                partial = True
                continue
            fields = [field.strip() for field in line.split("|")]
            if fields[0] == "ignore":
                ignored.append((fields[1], fields[2]))
                continue
            while len(fields) < 4:
                fields.append("")
            role, name, states, text = fields[:4]
            expected.append({"line": number, "role": role, "name": name, "states": states.split(), "text": text})
    return expected, ignored, partial


def judge(node, item, where):
    """What of the control is not as the list's line says."""
    failures = []
    states = states_of(node)
    for word in item["states"]:
        wanted = not word.startswith("!")
        key = word.lstrip("!")
        if key not in STATE_WORDS:
            failures.append("%s: unknown state %r" % (where, word))
            continue
        if key == "focused":
            # A popup has the focus when its button has it.
            has = any("focused" in states_of(inner) for inner in walk(node))
        else:
            has = bool(states & set(STATE_WORDS[key]))
        if has != wanted:
            failures.append("%s: %s%s (states: %s)" % (where, "not " if wanted else "", key, " ".join(sorted(states))))
    text = item["text"]
    if text[:1] in ("=", "~"):
        got = (chosen_item(node) if item["role"] == "combo box" else text_of(node)) or ""
        if (got != text[1:]) if text[0] == "=" else not re.search(text[1:], got):
            failures.append("%s: shows %r, not %r" % (where, got, text[1:]))
    elif text.startswith("!"):
        if any(text[1:] in exposed for exposed in exposed_texts(node)):
            failures.append("%s: exposes %r" % (where, text[1:]))
    return failures


def check_window(top, title, expectations):
    expected, ignored, partial = parse_expectations(expectations)
    failures = []
    if role_of(top) != "dialog":
        failures.append("the window %r is a %s, not a dialog" % (title, role_of(top)))
    matched = []
    # Lines that name a control by its text take theirs before lines that name one by a pattern.
    by_pattern = [item["name"].startswith("/") for item in expected]
    for item in [item for item, pattern in zip(expected, by_pattern) if not pattern] + \
            [item for item, pattern in zip(expected, by_pattern) if pattern]:
        where = "line %d (%s %r)" % (item["line"], item["role"], item["name"])
        if "hidden" in item["states"]:
            for node in find_shown(top, item["role"], item["name"]):
                failures.append("%s: shown, though it is hidden" % where)
            continue
        nodes = [node for node in find_shown(top, item["role"], item["name"]) if not any(node == m for m in matched)]
        if not nodes:
            # What there is instead: controls of that name, or for a pattern, of that role.
            alike = [describe(node) for node in walk(top) if shown(node) and (
                role_of(node) == item["role"] if item["name"].startswith("/") else name_matches(item["name"], node.name))]
            failures.append("%s: no such control%s" % (where, " (only: %s)" % ", ".join(alike) if alike else ""))
            continue
        # Of the controls the line could mean, the one that is as it says; else the first.
        judged = [(node, judge(node, item, where)) for node in nodes]
        node, wrong = next((pair for pair in judged if not pair[1]), judged[0])
        matched.append(node)
        failures.extend(wrong)
    # No other control shows that the list does not name, apart from what is inside a listed control.
    for node in walk(top) if not partial else []:
        role = role_of(node)
        if role not in CONTROL_ROLES or role in ("label", "static") or not shown(node):
            continue
        if within(node, matched) or any(role == r and name_matches(n, node.name) for r, n in ignored):
            continue
        failures.append("a control the list does not name: %s" % describe(node))
    focused = [node for node in walk(top) if "focused" in states_of(node)]
    if len(focused) > 1:
        failures.append("more than one control has the focus: %s" % ", ".join(describe(node) for node in focused))
    return failures


def focused_in(top):
    for node in walk(top):
        if "focused" in states_of(node) and role_of(node) != "dialog":
            return node
    return None


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


# Slower builds (the sanitizers) get more time after each key, as window_test.sh gives them.
PATIENCE = min(float(os.environ.get("WINDOW_TEST_PATIENCE", "1")), 2.0)


def settle():
    time.sleep(0.25 * PATIENCE)


def has_focus(top, target):
    focused = focused_in(top)
    return focused is not None and within(focused, [target])


def focus(top, role, name, tries=40, arrows=True):
    nodes = find_shown(top, role, name)
    if not nodes:
        return "no control %s %r" % (role, name)
    target = nodes[0]
    try:
        if target.queryComponent().grabFocus():
            settle()
    except Exception:
        pass  # a toolkit that does not give the focus on request: the keyboard does
    for _ in range(tries):
        if has_focus(top, target):
            return None
        key("Tab")
        settle()
    if arrows and role in RADIO_ROLES:
        # Tab stops at a group's chosen radio button; the arrows go to the others.
        for sibling in find_shown(top, role, "/./"):
            if sibling == target or focus(top, role, "/^%s$/" % re.escape(sibling.name), tries, False) is not None:
                continue
            for direction in ("Down", "Up"):
                for _ in range(4):
                    if has_focus(top, target):
                        return None
                    key(direction)
                    settle()
    return "%s %r never had the focus after %d Tabs" % (role, name, tries)


def press(top, role, name):
    nodes = find_shown(top, role, name)
    if not nodes:
        return "no control %s %r" % (role, name)
    for node in walk(nodes[0]):
        try:
            action = node.queryAction()
        except Exception:
            continue
        for index in range(action.nActions):
            if action.getName(index) in ACTIONS:
                action.doAction(index)
                return None
    return "%s %r has no action to press it" % (role, name)


def control_of(node):
    """The control a focused part belongs to: a popup's button is the popup."""
    ancestor = node
    while ancestor is not None and role_of(ancestor) not in ("dialog", "frame", "window", "application"):
        if role_of(ancestor) in ("combo box", "spin button"):
            return ancestor
        try:
            ancestor = ancestor.parent
        except Exception:
            break
    return node


def label_of(node):
    return "%s|%s" % (role_of(node), normal(node.name)) if node is not None else "nothing"


def ring_matches(stops, wanted):
    """Whether the stops are the wanted ones in order; a wanted stop marked optional may be missing."""
    if not wanted:
        return not stops
    optional, role, name = wanted[0]
    if stops and stops[0] is not None and role_of(stops[0]) == role and name_matches(name, stops[0].name):
        if ring_matches(stops[1:], wanted[1:]):
            return True
    return optional and ring_matches(stops, wanted[1:])


def cycle(top, path, tries=60):
    """Tab from the control that has the focus until the focus comes back to it: the stops, in order."""
    wanted = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            optional = line.startswith("?")
            role, name = [field.strip() for field in line.lstrip("?").split("|", 1)]
            wanted.append((optional, role, name))
    start = focused_in(top)
    if start is None:
        key("Tab")
        settle()
        start = focused_in(top)
    stops = [control_of(start) if start is not None else None]
    for _ in range(tries):
        key("Tab")
        settle()
        now = focused_in(top)
        if now is not None and start is not None and now == start:
            break
        stops.append(control_of(now) if now is not None else None)
    # The order is a ring: it is compared from each stop in turn.
    if any(ring_matches(stops[i:] + stops[:i], wanted) for i in range(len(stops))):
        return []
    return ["Tab visits %s, not %s" % (" > ".join(label_of(stop) for stop in stops),
                                       " > ".join(("?" if o else "") + r + "|" + n for o, r, n in wanted))]


def choose(top, name, item, tries=12):
    """Opens the popup with its own action and picks the item with the arrow keys and Return."""
    popups = find_shown(top, "combo box", name)
    if not popups:
        return "no popup %r" % name
    popup = popups[0]
    if normal(chosen_item(popup)) == normal(item):
        return None
    before = normal(chosen_item(popup))
    failure = press(top, "combo box", name)
    if failure:
        return failure
    settle()
    # The open popup's items, the chosen one selected, as a screen reader lists them.
    items = [node for node in walk(popup) if role_of(node) in ("list item", "menu item") and shown(node)]
    selected = [node for node in items if "selected" in states_of(node) or "checked" in states_of(node)]
    if not any(normal(inner.name) == before for node in selected for inner in walk(node)):
        key("Escape")
        return "popup %r open: its chosen item %r is not the selected one of its items (%s)" % (
            name, before, ", ".join("%s%s" % (chosen_item(node), " (selected)" if node in selected else "")
                                    for node in items) or "none exposed")
    for direction in ("Down", "Up"):
        for _ in range(tries):
            focused = focused_in(top)
            if focused is not None and any(
                    role_of(inner) in ("label", "static") and normal(inner.name) == normal(item)
                    for inner in walk(focused)):
                key("Return")
                settle()
                got = chosen_item(popup)
                return None if normal(got) == normal(item) else "popup %r shows %r after choosing %r" % (name, got, item)
            key(direction)
            settle()
    key("Escape")
    return "no item %r in popup %r reached with the arrow keys" % (item, name)


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def inside(node, top, roles):
    """Whether one of node's ancestors below the window has one of the roles."""
    try:
        ancestor = node.parent
        while ancestor is not None and ancestor != top:
            if role_of(ancestor) in roles:
                return True
            ancestor = ancestor.parent
    except Exception:
        pass
    return False


def layout(top, geometry, screen):
    x, y, width, height = geometry
    failures = []
    boxes = []
    for node in walk(top):
        role = role_of(node)
        if node == top or (role not in CONTROL_ROLES and role != "scroll pane") or not shown(node):
            continue
        if inside(node, top, CONTROL_ROLES):
            continue  # a check box's own label, a popup's button: the control's extents hold them
        box = extents(node)
        if box is None:
            continue
        if inside(node, top, ("scroll pane", "viewport")):
            # Reached by scrolling, so it may be out of sight; the outermost pane is not.
            if role != "scroll pane":
                boxes.append((node, box))
            continue
        left, top_edge, w, h = box
        if left < 0 or top_edge < 0 or left + w > width or top_edge + h > height:
            failures.append("%s at %s is outside the window (%dx%d)" % (describe(node), box, width, height))
        if x + left < 0 or y + top_edge < 0 or x + left + w > screen[0] or y + top_edge + h > screen[1]:
            failures.append("%s at %s is off the screen (the window at %d,%d)" % (describe(node), box, x, y))
        if role != "scroll pane":
            boxes.append((node, box))
    for i, (a, box_a) in enumerate(boxes):
        for b, box_b in boxes[i + 1:]:
            if within(a, [b]) or within(b, [a]) or not overlap(box_a, box_b):
                continue
            if role_of(a) in INPUT_ROLES or role_of(b) in INPUT_ROLES or role_of(a) == role_of(b):
                failures.append("%s at %s lies over %s at %s" % (describe(a), box_a, describe(b), box_b))
    return failures


def main(argv):
    pid, command, args = int(argv[1]), argv[2], argv[3:]
    if command == "wait":
        deadline = time.time() + float(args[1]) if len(args) > 1 else time.time() + 20
        while time.time() < deadline:
            if window(pid, args[0]) is not None:
                return 0
            time.sleep(0.2)
        names = [describe(top) for top in windows(pid)]
        print("no window %r on the accessibility bus (windows: %s)" % (args[0], ", ".join(names) or "none"))
        return 1
    if command == "other":
        # The window that opens over the one named: its title.
        deadline = time.time() + float(args[1]) if len(args) > 1 else time.time() + 20
        while time.time() < deadline:
            others = [top for top in windows(pid) if top.name != args[0] and shown(top)]
            if others:
                print(others[-1].name)
                return 0
            time.sleep(0.2)
        print("no window opened over %r" % args[0])
        return 1
    if command == "dump":
        tops = [window(pid, args[0])] if args else windows(pid)
        print(json.dumps([node_tree(top) for top in tops if top is not None], indent=1, ensure_ascii=False))
        return 0
    top = window(pid, args[0])
    if top is None:
        print("no window %r on the accessibility bus" % args[0])
        return 1
    if command == "expect":
        failures = check_window(top, args[0], args[1])
    elif command == "press":
        failures = [f for f in [press(top, args[1], args[2])] if f]
    elif command == "focus":
        failures = [f for f in [focus(top, args[1], args[2])] if f]
    elif command == "focused":
        focused = focused_in(top)
        print(label_of(control_of(focused) if focused is not None else None))
        return 0
    elif command == "extents":
        nodes = find_shown(top, args[1], args[2])
        if not nodes or extents(nodes[0]) is None:
            print("no control %s %r" % (args[1], args[2]))
            return 1
        print("%d %d %d %d" % extents(nodes[0]))
        return 0
    elif command == "choose":
        failures = [f for f in [choose(top, args[1], args[2])] if f]
    elif command == "cycle":
        failures = cycle(top, args[1])
    elif command == "layout":
        numbers = [int(value) for value in args[1:7]]
        failures = layout(top, numbers[:4], numbers[4:6])
    else:
        print("no such command: %s" % command)
        return 2
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
