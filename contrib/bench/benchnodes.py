"""The data directories of a benchmark's nodes: one temporary base folder,
and the nodes stopped and the folder removed at the end, unless the named
environment variable is set, which keeps the folder."""

import contextlib
import os
import shutil
import tempfile


@contextlib.contextmanager
def bench_nodes(prefix, keep_variable):
    """Yields the base folder and a list to which the benchmark appends each
    node it makes."""
    base = tempfile.mkdtemp(prefix=prefix)
    nodes = []
    try:
        yield base, nodes
        if os.environ.get(keep_variable):
            print("kept", base)
            base = None
    finally:
        for node in nodes:
            if node.is_running():
                node.stop()
        if base:
            shutil.rmtree(base, ignore_errors=True)
