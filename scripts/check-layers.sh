#!/usr/bin/env bash
# Checks that includes only point down the layers: reads the #include lines of
# every C/C++ file git knows and fails, naming the file, the line and the
# rule, when a folder includes one it may not. Run by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -co --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | python3 -c '
import re, sys

GENERIC = ["framework/generic/"]
CORE = GENERIC + ["framework/core/"]
INTERFACES = ["interfaces/"]
IMAGE = ["framework/image/"]
FRAMEWORK = ["framework/framework/"]
BASE = ["quillmoor/base/"]
BELOW_BASE = BASE + INTERFACES + IMAGE + CORE

# (folder, what it may include besides itself). The most specific folder wins.
RULES = [
    ("framework/generic/", []),
    ("framework/core/", GENERIC + ["interfaces/resource.h"]),
    ("framework/core/rendering/", CORE + ["interfaces/resource.h", "interfaces/framework/", "interfaces/labeler.h"]),
    ("interfaces/", GENERIC + ["framework/core/system/", "framework/core/util/"]),
    # Features, label filters and animators are scriptable objects.
    ("interfaces/layer/", GENERIC + INTERFACES + ["framework/core/system/", "framework/core/util/", "framework/core/api/qmclass.h"]),
    ("framework/image/", CORE + INTERFACES),
    ("framework/framework/", IMAGE + INTERFACES + CORE),
    ("quillmoor/base/", BELOW_BASE),
    ("quillmoor/layer/", BELOW_BASE),
    ("quillmoor/filter/", BELOW_BASE),
    ("quillmoor/localserver/", BELOW_BASE),
    ("quillmoor/scenegraph/", BELOW_BASE),
    ("quillmoor/client/", ["quillmoor/scenegraph/", "quillmoor/layer/", "quillmoor/filter/"] + BELOW_BASE + FRAMEWORK),
    ("framework/pinwheel/", None),  # the shell: everything
    ("tools/", None),
]

# Single files that may reach further, each with its reason.
EXCEPTIONS = {
    # Every container allocates through the system heap calls.
    "framework/generic/rawarray.h": ["framework/core/system/memory.h"],
    "framework/generic/math/linear.h": ["framework/core/system/memory.h"],
    # The matrix test checks the math against GL itself, on the offscreen view.
    "framework/generic/test/egl.context.cpp": ["framework/framework/window/gl.view.egl.h"],
    # The halo is drawn from the gradient the world builder writes.
    "quillmoor/client/planet/test/halo.test.cpp": ["tools/worldbuilder/atmosphere.image.h"],
    # The tile edge is measured on tiles the world builder cuts.
    "quillmoor/client/planet/test/imagery.edge.test.cpp": ["tools/worldbuilder/imagery.source.h",
                                                           "tools/worldbuilder/tile.maker.h"],
}

# Tests, benchmarks and fuzz targets may also include what they exercise
# beside them: the test support of their own and lower layers, and the view
# they draw on.
TEST_EXTRA = ["framework/framework/window/gl.view.egl.h", "framework/framework/test/"]
# The client is the tile server'"'"'s requester: its code reaches the server only
# through interfaces/localserver.h, but its tests start the real server.
TEST_RULES = {
    # ... and label real places read by the zone table reader of the world builder.
    "quillmoor/client/": ["quillmoor/localserver/", "tools/worldbuilder/zone.table.h"],
    "quillmoor/scenegraph/": ["quillmoor/localserver/"] + FRAMEWORK,
    # Tests that draw do so through the framework'"'"'s device (the scene
    # graph'"'"'s too, above).
    "framework/core/rendering/": FRAMEWORK + IMAGE,
    "quillmoor/base/": FRAMEWORK,
    # Label textures are made by the framework font on the device; layers
    # load through the real tile server in their tests.
    "quillmoor/layer/": FRAMEWORK + ["quillmoor/localserver/"],
}

# The wall around the page worker: the worker and the application are two processes
# that share only what lies in page/shared/. Outside tests, benchmarks and
# fuzz targets, which drive both sides, no file includes across it.
PAGE = "framework/pinwheel/platform/page/"
PINWHEEL = "framework/pinwheel/"
def across_the_wall(path, target):
    if not target.startswith(PINWHEEL):
        return None
    if path.startswith(PAGE + "worker/"):
        if not target.startswith((PAGE + "worker/", PAGE + "shared/")):
            return "the page worker may include of the shell only page/worker/ and page/shared/"
    elif path.startswith(PAGE + "shared/"):
        if not target.startswith(PAGE + "shared/"):
            return "page/shared/ is linked by both processes and may include of the shell only itself"
    elif target.startswith(PAGE + "worker/"):
        return "only the page worker includes page/worker/"
    return None

def rule_for(path):
    best = None
    for folder, allowed in RULES:
        if path.startswith(folder) and (best is None or len(folder) > len(best[0])):
            best = (folder, allowed)
    return best

def is_test(path):
    return any(f"/{d}/" in path for d in ("test", "bench", "fuzz"))

failures = 0
include = re.compile(r"^\s*#\s*include\s+\"([^\"]+)\"")
for path in sys.stdin.read().split():
    if path.startswith(PINWHEEL) and not is_test(path):
        try:
            text = open(path, encoding="utf-8", errors="replace").read().splitlines()
        except OSError:
            text = []
        for number, line in enumerate(text, 1):
            m = include.match(line)
            why = m and across_the_wall(path, m.group(1))
            if why:
                print(f"{path}:{number}: includes {m.group(1)}; {why}")
                failures += 1
    rule = rule_for(path)
    if rule is None or rule[1] is None:
        continue
    folder, allowed = rule
    allowed = [folder] + allowed + EXCEPTIONS.get(path, [])
    if is_test(path):
        allowed += TEST_EXTRA + TEST_RULES.get(folder, [])
    try:
        lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        continue
    for number, line in enumerate(lines, 1):
        m = include.match(line)
        if not m:
            continue
        target = m.group(1)
        # Only the project'"'"'s own headers are checked (paths from the top).
        if not target.startswith(("framework/", "interfaces/", "quillmoor/", "tools/")):
            continue
        if any(target == a or (a.endswith("/") and target.startswith(a)) for a in allowed):
            continue
        print(f"{path}:{number}: includes {target}; {folder} may include only {folder} and {sorted(set(allowed) - {folder})}")
        failures += 1
if failures:
    print(f"check-layers: {failures} upward include(s)")
    sys.exit(1)
print("check-layers: every include points down")
'
