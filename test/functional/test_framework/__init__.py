"""End-to-end test framework: real klqcoind nodes on regtest, each with its
own data directory and loopback ports, driven through JSON-RPC."""
