"""Checking the JSON-RPC error a call ends with."""

from .authproxy import JSONRPCException
from .util import TestFailure


def assert_rpc_error(code, message, fn, *args):
    """Calls fn(*args) and checks that it fails with this error code and a
    message that starts with message."""
    try:
        fn(*args)
    except JSONRPCException as e:
        if e.code != code or not (e.message or "").startswith(message):
            raise TestFailure("expected error %d %r, got %d %r" % (code, message, e.code, e.message))
        return e
    raise TestFailure("expected error %d %r, but the call returned" % (code, message))
