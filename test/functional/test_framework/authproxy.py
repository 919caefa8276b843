"""A small JSON-RPC client over HTTP with Basic credentials (user and
password, or the node's cookie file)."""

import base64
import decimal
import http.client
import json
import socket


class JSONRPCException(Exception):
    """An error object returned by the node (code and message)."""

    def __init__(self, error, http_status=None):
        self.error = error
        self.code = error.get("code") if isinstance(error, dict) else None
        self.message = error.get("message") if isinstance(error, dict) else str(error)
        self.http_status = http_status
        super().__init__("%s (%s)" % (self.message, self.code))


class AuthServiceProxy:
    """Calls methods of the node as Python methods: proxy.getinfo()."""

    def __init__(self, host, port, credentials, timeout=60, method=None, _counter=None):
        self.host = host
        self.port = port
        self.credentials = credentials  # "user:password"
        self.timeout = timeout
        self._method = method
        self._counter = _counter if _counter is not None else [0]

    def __getattr__(self, name):
        if name.startswith("__") and name.endswith("__"):
            raise AttributeError(name)
        method = name if self._method is None else self._method + "." + name
        return AuthServiceProxy(self.host, self.port, self.credentials, self.timeout, method, self._counter)

    def __call__(self, *args):
        self._counter[0] += 1
        body = json.dumps({"jsonrpc": "1.0", "id": self._counter[0], "method": self._method,
                           "params": list(args)}, default=_json_default)
        status, payload = self.raw_request(body)
        if status == 401:
            raise JSONRPCException({"code": -401, "message": "unauthorized"}, status)
        try:
            reply = json.loads(payload, parse_float=decimal.Decimal)
        except ValueError:
            raise JSONRPCException({"code": -342, "message": "non-JSON reply (HTTP %d): %r" % (status, payload[:200])},
                                   status)
        if reply.get("error") is not None:
            raise JSONRPCException(reply["error"], status)
        return reply.get("result")

    def raw_request(self, body, headers=None):
        """POSTs the body; returns (HTTP status, reply text)."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            all_headers = {
                "Authorization": "Basic " + base64.b64encode(self.credentials.encode()).decode(),
                "Content-Type": "application/json",
                "Host": self.host,
            }
            all_headers.update(headers or {})
            conn.request("POST", "/", body, all_headers)
            response = conn.getresponse()
            return response.status, response.read().decode("utf-8", "replace")
        finally:
            conn.close()


def _json_default(value):
    if isinstance(value, decimal.Decimal):
        return float(value)
    raise TypeError(repr(value))


def rpc_port_open(host, port, timeout=0.5):
    """Whether something accepts TCP connections on the port."""
    try:
        with socket.create_connection((host, port), timeout=timeout):
            return True
    except OSError:
        return False
