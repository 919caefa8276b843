#!/usr/bin/env python3
"""Fails, naming file and line, on an include that climbs from a lower layer
of the source tree to a higher one.

Every folder under src/ is a layer (see doc/layers.md). LAYERS below is the
one table of what each layer may include besides itself; what a layer may
include, it may also include of what those layers may include. A file's layer
is that of the longest matching path prefix in the table. Quoted includes are
written from src/; one that names no file there is an error as well.

Tests in src/test/<folder>/ belong to that folder's layer. The shared fixture
headers in src/test/util/ have no layer of their own: a test that includes one
must be allowed everything that fixture includes. Fuzz targets and benchmarks
are programs over the whole tree.
"""

import os
import re
import sys

# layer: the layers it may include directly (one level down, or across where
# two folders form one library).
LAYERS = {
    "crypto": [],
    "util": ["crypto"],
    "consensus": ["util", "script"],
    "script": ["util", "consensus"],
    "chain": ["script", "consensus"],
    "net": ["chain"],
    "zmq": ["chain"],
    # The JSON-RPC client framing, the command-line client's only library.
    "rpcclient": ["util"],
    "rpc": ["net", "rpcclient"],
    "masternode": ["rpc"],
    "wallet": ["masternode"],
    "node": ["wallet", "zmq"],
    "qt": ["node"],
    # The programs at src/.
    "klqcoind": ["node"],
    "klqcoin-cli": ["rpcclient"],
    "txtool": ["script"],
    "klqcoin-tx": ["txtool"],
    "klqcoin-qt": ["qt"],
    "programs": ["node", "txtool"],
}

# Path prefix (from src/, without extension) -> layer.
PREFIXES = {
    "crypto/": "crypto",
    "util/": "util",
    "consensus/": "consensus",
    "script/": "script",
    "chain/": "chain",
    "net/": "net",
    "zmq/": "zmq",
    "rpc/": "rpc",
    "rpc/httpframing": "rpcclient",
    "rpc/rpcclient": "rpcclient",
    "rpc/rpcprotocol": "rpcclient",
    "masternode/": "masternode",
    "wallet/": "wallet",
    "node/": "node",
    "qt/": "qt",
    "klqcoind": "klqcoind",
    "klqcoin-cli": "klqcoin-cli",
    "klqcoin-tx": "klqcoin-tx",
    "klqcoin-qt": "klqcoin-qt",
    "txcommands": "txtool",
    "bench/": "programs",
    # The GUI-thread stall benchmark drives the client model; built only with
    # the GUI.
    "bench/guistall": "klqcoin-qt",
    # So does the wallet history benchmark, over the history's table model.
    "bench/transactiontable": "klqcoin-qt",
    # And the block explorer's large-page benchmark, over its window.
    "bench/explorerpage": "klqcoin-qt",
    "test/fuzz/": "programs",
    # The fuzz targets of the GUI's parsers; built only with the GUI.
    "test/fuzz/gui_": "klqcoin-qt",
    "test/txcommands_tests": "txtool",
}

FIXTURES = "test/util/"
SOURCE_SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed_closure():
    closure = {}
    for layer in LAYERS:
        seen, todo = {layer}, [layer]
        while todo:
            for below in LAYERS[todo.pop()]:
                if below not in seen:
                    seen.add(below)
                    todo.append(below)
        closure[layer] = seen
    return closure


def is_fixture(path):
    return path.startswith(FIXTURES) and path.endswith(".h")


def layer_of(path):
    """The layer of a path written from src/; None for a fixture or a path
    outside the table."""
    if is_fixture(path):
        return None
    if path.startswith("test/"):
        return longest_prefix(path) or longest_prefix(path[len("test/"):])
    return longest_prefix(path)


def longest_prefix(path):
    best = None
    for prefix, layer in PREFIXES.items():
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def includes(src, path):
    with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def check(src):
    closure = allowed_closure()
    errors = []
    files = []
    for root, _, names in os.walk(src):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                files.append(os.path.relpath(os.path.join(root, name), src))

    def reached(path, seen):
        """(line in path, fixture and its line or None, target) of every
        include of path and of the fixtures it includes."""
        for number, target in includes(src, path):
            yield number, None, target
            if is_fixture(target) and target not in seen and os.path.isfile(os.path.join(src, target)):
                seen.add(target)
                for _, via, deep in reached(target, seen):
                    yield number, via or (target, _), deep

    for path in sorted(files):
        if is_fixture(path):
            continue
        layer = layer_of(path)
        if layer is None:
            errors.append(f"src/{path}: in no layer; add its folder to the table in {sys.argv[0]}")
            continue
        for number, via, target in reached(path, set()):
            where = f"src/{path}:{number}"
            if via:
                where += f" (through src/{via[0]}:{via[1]})"
            if not os.path.isfile(os.path.join(src, target)):
                errors.append(f"{where}: #include \"{target}\" is not a path from src/")
            elif not is_fixture(target):
                target_layer = layer_of(target)
                if target_layer is None or target_layer not in closure[layer]:
                    errors.append(f"{where}: #include \"{target}\" climbs from layer {layer} to {target_layer}")
    return errors


def main():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
    if len(sys.argv) > 1:
        src = sys.argv[1]
    errors = check(os.path.normpath(src))
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} include(s) break the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
