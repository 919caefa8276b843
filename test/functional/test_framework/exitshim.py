"""A library preloaded into a node that changes how its process ends, for
the framework's own tests of what it makes of a node's exit: once the
program has returned from main and run its exit handlers, the library ends
it with another exit code, a signal, or not at all, or writes a line to its
standard error, as a sanitizer's leak check would at that point; each of
them also in a process forked from the one it was loaded into (a -daemon
node) only. Or it makes the process that forked (a -daemon node's parent)
wait until its forked child has ended before it exits, so that the child
has ended before anyone looks for it."""

import os
import resource
import subprocess

from .util import TestFailure

SOURCE = r"""
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t loaded_in;

__attribute__((constructor)) static void klq_exit_shim_load(void)
{
    loaded_in = getpid();
}

/* KLQ_EXIT_SHIM: "exit:CODE", "signal:NUMBER", "hang" or "stderr:LINE", or
   one of them after "forked-" for the forked process only (a -daemon node,
   not its parent); or "wait-forked". A library's destructor runs after the
   program's own exit handlers. */
__attribute__((destructor)) static void klq_exit_shim(void)
{
    const char* how = getenv("KLQ_EXIT_SHIM");
    if (!how) return;
    if (strcmp(how, "wait-forked") == 0) {
        /* Left a zombie for the one that takes it over. */
        siginfo_t info;
        if (getpid() == loaded_in) waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
        return;
    }
    if (strncmp(how, "forked-", 7) == 0) {
        if (getpid() == loaded_in) return;
        how += 7;
    }
    if (strncmp(how, "stderr:", 7) == 0) {
        fprintf(stderr, "%s\n", how + 7);
        return;
    }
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


def crashable(node):
    """Makes the node's later starts end on SIGSEGV as a crash ends them:
    with the signal, not a sanitizer's report and exit code, and with no
    core file (the limit is this process's, which its nodes inherit)."""
    base = node.environment
    node.environment = lambda: dict(base(), **{name: ("%s handle_segv=0" % base().get(name, "")).strip()
                                               for name in ("ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS")})
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
