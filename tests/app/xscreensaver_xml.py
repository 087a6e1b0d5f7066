#!/usr/bin/python3
"""Reads app/kanvo.xml as XScreenSaver's settings program reads a hack's
description and runs the saver with every argument it can produce.

The format is the one of the descriptions Debian's xscreensaver packages install
under /usr/share/xscreensaver/config/: kanvo.xml may use only the elements and
attributes found there, and each control must be whole by the rules those files
follow.  Each control gives its argument only when it differs from its default:
a number its "arg" with "%" replaced by the value (low, high and one between),
a check box its "arg-set" when ticked or its "arg-unset" when cleared (the
other state is the default), a file chooser its "arg" with the path.

  xscreensaver_xml.py KANVO_XML REFERENCE_FOLDER KANVO_BINARY PICTURES_FOLDER

Runs need a display ($DISPLAY): each command line must keep the saver running
(a rejected argument ends it at once with exit code 2) and end with 0 on SIGTERM.
"""
import os
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

# The options Kanvo's settings panel must drive, one control each.
REQUIRED_OPTIONS = {"--speed", "--duration", "--no-zoom", "--high-quality", "--sharp", "--first", "--fps", "--pictures-dir"}
# Elements that are layout or information, not controls.
LAYOUT = {"screensaver", "hgroup", "vgroup", "_description", "video", "xscreensaver-updater", "xscreensaver-image"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def vocabulary(folder):
    """Element name -> attribute names, and the (parent, child) pairs, of the reference files."""
    attributes, nesting, count = {}, set(), 0
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xml") or name == "kanvo.xml":
            continue
        count += 1
        root = ET.parse(os.path.join(folder, name)).getroot()
        for parent in root.iter():
            attributes.setdefault(parent.tag, set()).update(parent.attrib)
            for child in parent:
                nesting.add((parent.tag, child.tag))
    return attributes, nesting, count


def number(text, what):
    try:
        return float(text)
    except (TypeError, ValueError):
        fail(f"{what}: {text!r} is not a number")
        return 0.0


def check_and_collect(path, attributes, nesting):
    """Checks kanvo.xml; returns the command's argument and each control's list of argument choices."""
    root = ET.parse(path).getroot()
    if root.tag != "screensaver" or not root.get("name") or not root.get("_label"):
        fail("the root must be <screensaver> with a name and a _label")
    for parent in root.iter():
        if parent.tag not in attributes:
            fail(f"<{parent.tag}> is no element of XScreenSaver's descriptions")
            continue
        unknown = set(parent.attrib) - attributes[parent.tag]
        if unknown:
            fail(f"<{parent.tag}> has attributes the format does not know: {sorted(unknown)}")
        for child in parent:
            if (parent.tag, child.tag) not in nesting:
                fail(f"<{child.tag}> may not stand inside <{parent.tag}>")
    commands = root.findall("command")
    if len(commands) != 1 or commands[0].get("arg") != "--root":
        fail('there must be one <command arg="--root"/>')
    if not (root.findtext("_description") or "").strip():
        fail("the description is empty")

    ids, controls = set(), []
    for element in root.iter():
        tag = element.tag
        if tag in LAYOUT or tag == "command":
            continue
        ident = element.get("id")
        if not ident or ident in ids:
            fail(f"<{tag}> needs an id of its own (got {ident!r})")
        ids.add(ident)
        if not element.get("_label"):
            fail(f"<{tag} id={ident!r}> has no _label")
        where = f"<{tag} id={ident!r}>"
        if tag == "number":
            arg = element.get("arg", "")
            if arg.count("%") != 1:
                fail(f"{where}: its arg needs exactly one %")
            if element.get("type") not in ("slider", "spinbutton"):
                fail(f"{where}: type must be slider or spinbutton")
            low, high = number(element.get("low"), where), number(element.get("high"), where)
            default = number(element.get("default"), where)
            if not low <= default <= high:
                fail(f"{where}: the default {default} is outside {low}..{high}")
            whole = all(float(v).is_integer() for v in (low, high, default))
            values = [low, high, (low + high) // 2 if whole else (low + high) / 2]
            shown = [str(int(v)) if whole else f"{v:.2f}" for v in values if v != default]
            controls.append([arg.replace("%", v).split() for v in shown])
        elif tag == "boolean":
            set_arg, unset_arg = element.get("arg-set"), element.get("arg-unset")
            if (set_arg is None) == (unset_arg is None):
                fail(f"{where}: exactly one of arg-set and arg-unset")
            controls.append([(set_arg or unset_arg).split()])
        elif tag in ("file", "string"):
            arg = element.get("arg", "")
            if arg.count("%") != 1:
                fail(f"{where}: its arg needs exactly one %")
            controls.append([("file", arg)])
        elif tag == "select":
            choices = [o.get("arg-set").split() for o in element.findall("option") if o.get("arg-set")]
            controls.append(choices)
        else:
            fail(f"{where}: not a control this test knows")
    options = set()
    for choices in controls:
        for c in choices:
            options.add(c[1].split()[0] if isinstance(c, tuple) else c[0])
    missing = REQUIRED_OPTIONS - options
    if missing:
        fail(f"no control gives {sorted(missing)}")
    return controls


def command_lines(controls, pictures):
    """A few command lines that together hold every argument the controls can give."""
    sample = os.path.join(pictures, sorted(os.listdir(pictures))[0])
    paths = [pictures, sample]
    width = max([len(c) for c in controls] + [len(paths)])
    lines = []
    for i in range(width):
        line = ["--root"]
        for choices in controls:
            choice = choices[i % len(choices)]
            if isinstance(choice, tuple):
                line += choice[1].replace("%", paths[i % len(paths)]).split(" ", 1)
            else:
                line += choice
        lines.append(line)
    return lines


def run(binary, arguments, expect_running):
    process = subprocess.Popen([binary] + arguments, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 2.0
    while time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.1)
    shown = " ".join(arguments)
    if not expect_running:
        code = process.poll()
        err = process.communicate()[1].decode(errors="replace").strip()
        if code != 2 or "--speed" not in err:
            fail(f"kanvo {shown}: expected exit 2 with a line naming --speed, got {code}: {err}")
        return
    if process.poll() is not None:
        err = process.communicate()[1].decode(errors="replace").strip()
        fail(f"kanvo {shown}: ended at once with {process.returncode}: {err}")
        return
    process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        fail(f"kanvo {shown}: did not end on SIGTERM")
        return
    err = process.stderr.read().decode(errors="replace").strip()
    if code != 0:
        fail(f"kanvo {shown}: SIGTERM ended it with {code}: {err}")
    else:
        print(f"accepted: kanvo {shown}")


def main():
    xml_path, reference, binary, pictures = sys.argv[1:5]
    attributes, nesting, count = vocabulary(reference)
    if count < 10:
        print(f"only {count} reference descriptions in {reference}: install xscreensaver-data "
              "(scripts/setup.sh does)", file=sys.stderr)
        return 1
    controls = check_and_collect(xml_path, attributes, nesting)
    if failures:
        return 1
    for line in command_lines(controls, pictures):
        run(binary, line, True)
    # The check itself: a value the saver refuses is seen as refused.
    run(binary, ["--root", "--speed", "0"], False)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
