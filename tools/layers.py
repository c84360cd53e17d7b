#!/usr/bin/env python3
"""Checks the layers of the program.

usage: layers.py SOURCE_DIR [BUILD_DIR] [--plant FILE:HEADER]

Fails (exit 1, one line per offence) when a source file of the program
includes a header of a higher layer, when a file sits in no layer, and when
a test program links a library above the layer of the library it tests (read
from BUILD_DIR/build.ninja). --plant adds one include to FILE, to show that
an upward include is caught.
"""
import os
import re
import sys

# Lowest first. A rule is a folder (ending in "/") or a unit: a file's path
# without its extension and "_internal". The longest matching rule wins.
LAYERS = [
    ("floor", ["base/os/exe/errdump/errassert", "base/os/exe/heap", "base/os/critsect",
               "base/rtl/utf", "base/rtl/byteorder"]),
    ("containers and text", ["base/rtl/", "base/compress/", "base/crypt/", "base/services/",
                             "base/os/osctx"]),
    ("window stand-in", ["platform/"]),
    ("OS layer and executive", ["base/os/"]),
    ("files and archive", ["base/rtl/file", "base/rtl/cmd", "base/rtl/exe/",
                           "base/services/profile"]),
    # The message channel and its keys need only the base; the engine's
    # agents register their server messages with it.
    ("messages", ["net/msg/", "net/services/"]),
    ("engine", ["engine/"]),
    ("net", ["net/"]),
    ("client", ["yv/"]),
]
# Only the OS input queue, the input-method layer, the clipboard, the dialog
# windows and the installer (message boxes, the folder dialog) may bring the
# window layer into a test of the base.
WINDOW_LIBRARIES = {"platform_win", "SDL2"}
WINDOW_TESTS = {"base_os_osinput_test", "base_os_ime_test", "base_os_osclipboard_test",
                "base_os_oswindow_test",
                "base_os_install_test"}

SKIP_DIRS = {".git", "testing", "bench", "tools"}
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inl)$")
TEST = re.compile(r"_test\.|_fuzz\.|(^|/)fuzz/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit(path):
    return re.sub(r"(_internal)?\.(h|hpp|cpp|cc|inl)$", "", path)


def layer_of(path):
    """Index of the layer of a source path, or None."""
    u = unit(path)
    best, best_len = None, -1
    for index, (_, rules) in enumerate(LAYERS):
        for rule in rules:
            hit = u.startswith(rule) if rule.endswith("/") else u == rule
            if hit and len(rule) > best_len:
                best, best_len = index, len(rule)
    return best


def program_files(root):
    for dirpath, dirs, files in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")
                         and not (rel_dir == "." and d.startswith(".")))
        for name in sorted(files):
            path = os.path.normpath(os.path.join(rel_dir, name))
            if SOURCE.search(name) and not TEST.search(path):
                yield path


def check_includes(root, planted):
    offences = []
    for path in program_files(root):
        layer = layer_of(path)
        if layer is None:
            offences.append(f"{path}: in no layer")
            continue
        with open(os.path.join(root, path), errors="replace") as f:
            includes = INCLUDE.findall(f.read())
        includes += planted.get(path, [])
        for inc in includes:
            target = inc
            if not os.path.exists(os.path.join(root, target)):
                target = os.path.normpath(os.path.join(os.path.dirname(path), inc))
                if not os.path.exists(os.path.join(root, target)):
                    continue  # a system or generated header
            target_layer = layer_of(target)
            if target_layer is not None and target_layer > layer:
                offences.append(f"{path} includes {target}: {LAYERS[layer][0]} below "
                                f"{LAYERS[target_layer][0]}")
    return offences


def check_links(root, build):
    ninja = os.path.join(build, "build.ninja")
    if not os.path.exists(ninja):
        return []
    with open(ninja) as f:
        text = f.read()
    # The layer of a library is the highest of its sources'.
    library_layer = {}
    for target, source in re.findall(
            r"^build \S+\.o: CXX_COMPILER__(\w+)_[A-Z][A-Za-z]* (\S+)", text, re.M):
        target = re.sub(r"_unscanned$", "", target)
        rel = os.path.relpath(source, root) if os.path.isabs(source) else source
        layer = layer_of(os.path.normpath(rel))
        if layer is not None and not TEST.search(rel):
            library_layer[target] = max(library_layer.get(target, -1), layer)
    offences = []
    programs = 0
    for block in re.split(r"\n(?=build )", text):
        m = re.match(r"build [^\n]*?: CXX_EXECUTABLE_LINKER__(\w+)_[A-Z][A-Za-z]* ", block)
        if not m or not m.group(1).endswith("_test"):
            continue
        programs += 1
        program = m.group(1)
        tested = program[: -len("_test")]
        links = re.search(r"^\s*LINK_LIBRARIES = (.*)$", block, re.M)
        libs = set(re.findall(r"lib(\w+)\.(?:a|so)\b", links.group(1) if links else ""))
        if tested in library_layer:
            top = library_layer[tested]
            for lib in sorted(libs):
                if library_layer.get(lib, -1) > top:
                    offences.append(f"{program} links {lib}: {LAYERS[library_layer[lib]][0]} "
                                    f"above {LAYERS[top][0]}")
        if program.startswith("base_") and program not in WINDOW_TESTS:
            for lib in sorted(libs & WINDOW_LIBRARIES):
                offences.append(f"{program} links {lib}: only the OS input queue's test may")
    # A build file this script cannot read must not pass as a clean one.
    if not library_layer or not programs:
        offences.append(f"{ninja}: no libraries or test programs found")
    return offences


def main(argv):
    args, planted = [], {}
    it = iter(argv[1:])
    for arg in it:
        if arg == "--plant":
            file, header = next(it).split(":", 1)
            planted.setdefault(file, []).append(header)
        else:
            args.append(arg)
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    offences = check_includes(root, planted)
    if len(args) > 1:
        offences += check_links(root, os.path.abspath(args[1]))
    for line in offences:
        print(line)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
