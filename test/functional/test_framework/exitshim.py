"""A library preloaded into a node that changes how its process ends, for
the framework's own tests of what it makes of a node's exit: once the
program has returned from main and run its exit handlers, the library ends
it with another exit code, a signal, or not at all."""

import os
import subprocess

from .util import TestFailure

SOURCE = r"""
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

/* KLQ_EXIT_SHIM: "exit:CODE", "signal:NUMBER" or "hang". A library's
   destructor runs after the program's own exit handlers. */
__attribute__((destructor)) static void klq_exit_shim(void)
{
    const char* how = getenv("KLQ_EXIT_SHIM");
    if (!how) return;
    if (strncmp(how, "exit:", 5) == 0) _exit(atoi(how + 5));
    if (strncmp(how, "signal:", 7) == 0) {
        int number = atoi(how + 7);
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none); /* no core file */
        signal(number, SIG_DFL);       /* a sanitizer's handler would make it an exit code */
        raise(number);
    }
    if (strcmp(how, "hang") == 0)
        for (;;) pause();
}
"""


def build_exit_shim(directory):
    """Compiles the library into directory with the system's C compiler;
    returns its path."""
    source = os.path.join(directory, "exit_shim.c")
    library = os.path.join(directory, "exit_shim.so")
    with open(source, "w") as f:
        f.write(SOURCE)
    result = subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source], capture_output=True, text=True,
                            timeout=120)
    if result.returncode != 0:
        raise TestFailure("the exit shim did not compile: %s" % result.stderr)
    return library


def exit_shim_environment(environment, library, how):
    """environment with the library preloaded to end the process as how
    says. A sanitizer runtime that must come first among the libraries is
    told to let it pass."""
    env = dict(environment)
    env["LD_PRELOAD"] = library
    env["KLQ_EXIT_SHIM"] = how
    env["ASAN_OPTIONS"] = ("verify_asan_link_order=0 %s" % env.get("ASAN_OPTIONS", "")).strip()
    return env
