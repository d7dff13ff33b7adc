#!/usr/bin/env python3
"""Fails when a folder of src/ includes from, or links to, a layer above its
own, or when the library targets depend on each other in a cycle.

    check_layers.py [--root DIR]   check DIR/src (default: this checkout)
    check_layers.py --self-test    show that a bad tree is refused
"""
import os
import re
import sys
import tempfile

# Lower layers first; folders of one rank stand side by side and may not
# include each other either.
LAYERS = {
    "base": 0,
    "imaging": 1, "wm": 1, "launch": 1,
    "text": 2,
    "icons": 3,
    "config": 4,
    "menu": 5,
    "window": 6,
    "core": 7, "ctl": 7,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/', re.M)
TARGET = re.compile(r'\badd_(?:library|executable)\s*\(\s*([A-Za-z0-9_-]+)')
LINKS = re.compile(r'\btarget_link_libraries\s*\(\s*([A-Za-z0-9_-]+)([^)]*)\)', re.S)


def may_use(user, used):
    return user == used or LAYERS[used] < LAYERS[user]


def check(root):
    src = os.path.join(root, "src")
    problems = []
    folders = sorted(f for f in os.listdir(src) if os.path.isdir(os.path.join(src, f)))
    for folder in folders:
        if folder not in LAYERS:
            problems.append(f"src/{folder}: a folder without a layer")
    target_folder = {}
    links = {}
    for folder in folders:
        if folder not in LAYERS:
            continue
        for directory, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if name == "CMakeLists.txt":
                    for target in TARGET.findall(text):
                        target_folder[target] = folder
                    for target, rest in LINKS.findall(text):
                        links.setdefault(target, set()).update(rest.split())
                elif name.endswith((".h", ".cpp")):
                    for used in INCLUDE.findall(text):
                        if used in LAYERS and not may_use(folder, used):
                            problems.append(f"{shown}: {folder} includes from {used}, "
                                            f"which is not below it")
    graph = {t: sorted(d for d in links.get(t, ()) if d in target_folder) for t in target_folder}
    for target, deps in sorted(graph.items()):
        for dep in deps:
            if not may_use(target_folder[target], target_folder[dep]):
                problems.append(f"{target} ({target_folder[target]}) links {dep} "
                                f"({target_folder[dep]}), which is not below it")
    # Depth-first search for a cycle among the targets.
    state = {}

    def visit(target, path):
        state[target] = "open"
        for dep in graph[target]:
            if state.get(dep) == "open":
                cycle = path[path.index(dep):] + [dep]
                problems.append("targets depend on each other in a cycle: " + " -> ".join(cycle))
            elif dep not in state:
                visit(dep, path + [dep])
        state[target] = "done"

    for target in sorted(graph):
        if target not in state:
            visit(target, [target])
    return problems


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def self_test():
    """A sound tree passes; an upward include and a link cycle are refused."""
    failures = []
    with tempfile.TemporaryDirectory() as root:
        write(f"{root}/src/base/Failure.h", "#pragma once\n")
        write(f"{root}/src/base/CMakeLists.txt", "add_library(rondure_base STATIC Home.cpp)\n")
        write(f"{root}/src/text/Text.cpp", '#include "base/Failure.h"\n')
        write(f"{root}/src/text/CMakeLists.txt",
              "add_library(rondure_text STATIC Text.cpp)\n"
              "target_link_libraries(rondure_text PUBLIC rondure_base)\n")
        if check(root):
            failures.append("a sound tree was refused: " + "; ".join(check(root)))
        write(f"{root}/src/text/Text.h", '#include "menu/Menu.h"\n')
        if not any("text includes from menu" in p for p in check(root)):
            failures.append("an include from a higher layer passed")
        os.remove(f"{root}/src/text/Text.h")
        write(f"{root}/src/base/CMakeLists.txt",
              "add_library(rondure_base STATIC Home.cpp)\n"
              "add_library(rondure_base_extra STATIC Extra.cpp)\n"
              "target_link_libraries(rondure_base PUBLIC rondure_base_extra)\n"
              "target_link_libraries(rondure_base_extra PUBLIC rondure_base)\n")
        if not any("cycle" in p for p in check(root)):
            failures.append("a cycle of targets passed")
    return failures


def main():
    args = sys.argv[1:]
    if args == ["--self-test"]:
        failures = self_test()
        for f in failures:
            print(f)
        return 1 if failures else 0
    root = args[1] if len(args) == 2 and args[0] == "--root" else \
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
