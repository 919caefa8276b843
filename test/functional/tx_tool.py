#!/usr/bin/env python3
"""Runs klqcoin-tx as a user would: a table of command lines with the
standard input they get and the standard output, standard error and exit
status they must give. Expected transactions are serialized here, from the
wire format, not taken from the program.

Usage: tx_tool.py --tx PATH
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile

B58_ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"
MAIN = {"pubkey": 53, "script": 112, "secret": 44}
TEST = {"pubkey": 98, "script": 12, "secret": 108}
# The largest input the tool reads from a file or standard input.
MAX_READ = 2 * 0x02000000


def dsha256(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def b58check(payload):
    data = payload + dsha256(payload)[:4]
    n = int.from_bytes(data, "big")
    text = ""
    while n:
        n, r = divmod(n, 58)
        text = B58_ALPHABET[r] + text
    return "1" * (len(data) - len(data.lstrip(b"\0"))) + text


def address(prefix, h20):
    return b58check(bytes([prefix]) + h20)


def secret_text(prefix, secret32, compressed=True):
    return b58check(bytes([prefix]) + secret32 + (b"\x01" if compressed else b""))


def compact_size(n):
    if n < 253:
        return bytes([n])
    if n < 0x10000:
        return b"\xfd" + n.to_bytes(2, "little")
    return b"\xfe" + n.to_bytes(4, "little")


def ser_tx(vin=(), vout=(), locktime=0, version=1):
    """vin: (txid display hex, index, scriptSig hex, sequence); vout: (value, script hex)."""
    out = version.to_bytes(4, "little") + compact_size(len(vin))
    for txid, n, script, seq in vin:
        s = bytes.fromhex(script)
        out += bytes.fromhex(txid)[::-1] + n.to_bytes(4, "little") + compact_size(len(s)) + s
        out += seq.to_bytes(4, "little")
    out += compact_size(len(vout))
    for value, script in vout:
        s = bytes.fromhex(script)
        out += value.to_bytes(8, "little") + compact_size(len(s)) + s
    out += locktime.to_bytes(4, "little")
    return out.hex()


def txid_of(tx_hex):
    return dsha256(bytes.fromhex(tx_hex))[::-1].hex()


def p2pkh(h20):
    return "76a914" + h20.hex() + "88ac"


def p2sh(h20):
    return "a914" + h20.hex() + "87"


COIN = 100000000
SEQ = 0xFFFFFFFF
TXID_A = "a" * 64
TXID_B = "0123456789abcdef" * 4
H20 = bytes(range(1, 21))
H20_B = bytes(range(101, 121))
ADDR_MAIN = address(MAIN["pubkey"], H20)
ADDR_MAIN_SCRIPT = address(MAIN["script"], H20_B)
ADDR_TEST = address(TEST["pubkey"], H20)
KEY_MAIN = secret_text(MAIN["secret"], bytes([0x5A] + [0] * 30 + [9]))
KEY_TEST = secret_text(TEST["secret"], bytes([0x5A] + [0] * 30 + [9]))
KEY_ZERO = secret_text(MAIN["secret"], bytes(32))
KEY_ORDER = secret_text(MAIN["secret"], bytes.fromhex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEBAAEDCE6AF48A03BBFD25E8CD0364141"))

EMPTY_TX = ser_tx()
TX_IN = ser_tx(vin=[(TXID_A, 0, "", SEQ)])
TX_IN_OUT = ser_tx(vin=[(TXID_A, 0, "", SEQ), (TXID_B, 5, "", SEQ)], vout=[(COIN, p2pkh(H20)), (2 * COIN, "51")])
BIG_SCRIPT = "4d" + (3000).to_bytes(2, "little").hex() + "ab" * 3000
TX_BIG = ser_tx(vout=[(1, BIG_SCRIPT)])

HELP = """KLQCOIN KLQCOIN-tx utility version {version}

Usage:
  KLQCOIN-tx [options] <hex-tx> [commands]  Update hex-encoded tessilar transaction
  KLQCOIN-tx [options] -create [commands]   Create hex-encoded tessilar transaction

Options:

  -?
       This help message

  -create
       Create new, empty TX.

  -json
       Select JSON output

  -txid
       Output only the hex-encoded transaction id of the resultant transaction.

  -regtest
       Enter regression test mode, which uses a special chain in which blocks
       can be solved instantly.

  -testnet
       Use the test network

Commands:

  delin=N
       Delete input N from TX

  delout=N
       Delete output N from TX

  in=TXID:VOUT
       Add input to TX

  locktime=N
       Set TX lock time to N

  nversion=N
       Set TX version to N

  outaddr=VALUE:ADDRESS
       Add address-based output to TX

  outscript=VALUE:SCRIPT
       Add raw script output to TX

  sign=SIGHASH-FLAGS
       Add zero or more signatures to transaction. This command requires JSON
       registers:prevtxs=JSON object, privatekeys=JSON object. See
       signrawtransaction docs for format of sighash flags, JSON objects.

Register Commands:

  load=NAME:FILENAME
       Load JSON file FILENAME into register NAME

  set=NAME:JSON-STRING
       Set register NAME to given JSON-STRING

"""


def prevtx(txid, vout, script, **extra):
    d = {"txid": txid, "vout": vout, "scriptPubKey": script}
    d.update(extra)
    return d


def set_reg(name, value):
    return "set=%s:%s" % (name, value if isinstance(value, str) else json.dumps(value))


def tx_json(tx_hex, vin, vout, locktime=0):
    return {
        "txid": txid_of(tx_hex),
        "version": 1,
        "locktime": locktime,
        "vin": [
            {"txid": t, "vout": n, "scriptSig": {"asm": "", "hex": ""}, "sequence": SEQ} for t, n in vin
        ],
        "vout": vout,
        "hex": tx_hex,
    }


def cases(tmp):
    """(name, arguments, standard input, expected output, expected error, exit status).
    Standard input is bytes, a file descriptor, or None (empty). The expected
    output is a text, or a dict for the JSON form."""
    bad_json = os.path.join(tmp, "bad.json")
    with open(bad_json, "w") as f:
        f.write('{"a": ')
    keys_file = os.path.join(tmp, "keys.json")
    with open(keys_file, "w") as f:
        json.dump([7], f)
    missing = os.path.join(tmp, "missing.json")
    err = lambda msg: "error: " + msg + "\n"
    prev_a = prevtx(TXID_A, 0, p2pkh(H20))
    in_a = "in=%s:0" % TXID_A

    return [
        # Start-up, help and the network options.
        ("no arguments", [], None, HELP, "", 1),
        ("help", ["-?"], None, HELP, "", 1),
        ("help long form", ["-create", "-help"], None, HELP, "", 1),
        ("network error wins over help", ["-testnet", "-regtest", "-?"], None, "",
         "Error: Invalid combination of -regtest and -testnet.\n", 1),
        ("create", ["-create"], None, EMPTY_TX + "\n", "", 0),
        ("create as json", ["-create", "-json"], None, tx_json(EMPTY_TX, [], []), "", 0),
        ("txid only", ["-create", "-txid"], None, txid_of(EMPTY_TX) + "\n", "", 0),
        ("json wins over txid", ["-txid", "-json", "-create"], None, tx_json(EMPTY_TX, [], []), "", 0),
        ("no transaction", ["-json"], None, "", err("too few parameters"), 1),
        ("option after the transaction is a command", [EMPTY_TX, "-json"], None, "", err("unknown command"), 1),
        ("hex with -create is a command", ["-create", EMPTY_TX], None, "", err("unknown command"), 1),
        ("edit a transaction", [TX_IN, "delin=0", "locktime=7"], None, ser_tx(locktime=7) + "\n", "", 0),
        ("bytes after the transaction are ignored", [EMPTY_TX + "ff"], None, EMPTY_TX + "\n", "", 0),

        # The transaction text.
        ("not hex", ["zz"], None, "", err("invalid transaction encoding"), 1),
        ("odd length", [EMPTY_TX + "0"], None, "", err("invalid transaction encoding"), 1),
        ("cut short", [TX_IN[:-10]], None, "", err("invalid transaction encoding"), 1),
        ("standard input", ["-"], (TX_IN + "\n\t \n").encode(), TX_IN + "\n", "", 0),
        ("standard input with options", ["-txid", "-"], EMPTY_TX.encode(), txid_of(EMPTY_TX) + "\n", "", 0),
        ("standard input longer than a block", ["-"], TX_BIG.encode(), TX_BIG + "\n", "", 0),
        ("leading space on standard input", ["-"], (" " + TX_IN).encode(), "", err("invalid transaction encoding"), 1),
        ("empty standard input", ["-"], b"", "", err("invalid transaction encoding"), 1),
        ("huge standard input", ["-"], b"0" * (MAX_READ + 1), "", err("error reading stdin"), 1),
        ("unreadable standard input", ["-"], os.open(tmp, os.O_RDONLY), "", err("error reading stdin"), 1),

        # Version, lock time, deleting.
        ("nversion 1", ["-create", "nversion=1"], None, EMPTY_TX + "\n", "", 0),
        ("nversion 2", ["-create", "nversion=2"], None, "", err("Invalid TX version requested"), 1),
        ("locktime max", ["-create", "locktime=4294967295"], None, ser_tx(locktime=4294967295) + "\n", "", 0),
        ("locktime max + 1", ["-create", "locktime=4294967296"], None, "", err("Invalid TX locktime requested"), 1),
        ("locktime -1", ["-create", "locktime=-1"], None, "", err("Invalid TX locktime requested"), 1),
        ("locktime beyond 64 bits", ["-create", "locktime=99999999999999999999"], None, "",
         err("Invalid TX locktime requested"), 1),
        ("loose numbers", ["-create", "locktime=12abc", "nversion= 1x"], None, ser_tx(locktime=12) + "\n", "", 0),
        ("delin abc on an input", [TX_IN, "delin=abc"], None, EMPTY_TX + "\n", "", 0),
        ("delin abc without inputs", ["-create", "delin=abc"], None, "", err("Invalid TX input index 'abc'"), 1),
        ("delin past the end", [TX_IN, "delin=1"], None, "", err("Invalid TX input index '1'"), 1),
        ("delin beyond 32 bits", [TX_IN, "delin=4294967296"], None, "", err("Invalid TX input index '4294967296'"), 1),
        ("delout", [TX_IN_OUT, "delout=0"],
         None, ser_tx(vin=[(TXID_A, 0, "", SEQ), (TXID_B, 5, "", SEQ)], vout=[(2 * COIN, "51")]) + "\n", "", 0),
        ("delout -1", [TX_IN_OUT, "delout=-1"], None, "", err("Invalid TX output index '-1'"), 1),

        # Inputs.
        ("inputs", ["-create", "in=%s:0" % TXID_A, "in=%s:222222" % TXID_B], None,
         ser_tx(vin=[(TXID_A, 0, "", SEQ), (TXID_B, 222222, "", SEQ)]) + "\n", "", 0),
        ("vout 222223", ["-create", "in=%s:222223" % TXID_A], None, "", err("invalid TX input vout"), 1),
        ("vout -1", ["-create", "in=%s:-1" % TXID_A], None, "", err("invalid TX input vout"), 1),
        ("vout beyond 32 bits", ["-create", "in=%s:4294967296" % TXID_A], None, "", err("invalid TX input vout"), 1),
        ("txid of 63", ["-create", "in=%s:0" % TXID_A[:63]], None, "", err("invalid TX input txid"), 1),
        ("txid of 65", ["-create", "in=%s0:0" % TXID_A], None, "", err("invalid TX input txid"), 1),
        ("txid not hex", ["-create", "in=%s:0" % ("g" * 64)], None, "", err("invalid TX input txid"), 1),
        ("input without colon", ["-create", "in=" + TXID_A], None, "", err("TX input missing separator"), 1),
        ("input with leading colon", ["-create", "in=:0"], None, "", err("TX input missing separator"), 1),
        ("input with trailing colon", ["-create", "in=%s:" % TXID_A], None, "", err("TX input missing separator"), 1),

        # Outputs.
        ("address output", ["-create", "outaddr=1:" + ADDR_MAIN, "outaddr=0.00000001:" + ADDR_MAIN_SCRIPT], None,
         ser_tx(vout=[(COIN, p2pkh(H20)), (1, p2sh(H20_B))]) + "\n", "", 0),
        ("empty script output", ["-create", "outscript=1:"], None, ser_tx(vout=[(COIN, "")]) + "\n", "", 0),
        ("script output", ["-create", "outscript=0.5:DUP HASH160 0x14 0x%s EQUALVERIFY OP_CHECKSIG" % H20.hex()],
         None, ser_tx(vout=[(COIN // 2, p2pkh(H20))]) + "\n", "", 0),
        ("address output with trailing colon", ["-create", "outaddr=1:"], None, "",
         err("TX output missing separator"), 1),
        ("script output with leading colon", ["-create", "outscript=:1"], None, "",
         err("TX output missing separator"), 1),
        ("nine decimals", ["-create", "outaddr=1.123456789:" + ADDR_MAIN], None, "",
         err("invalid TX output value"), 1),
        ("eleven digits", ["-create", "outscript=12345678901:"], None, "", err("invalid TX output value"), 1),
        ("negative value", ["-create", "outscript=-1:"], None, "", err("invalid TX output value"), 1),
        ("address of the test network", ["-create", "outaddr=1:" + ADDR_TEST], None, "",
         err("invalid TX output address"), 1),
        ("test network address on the test network", ["-testnet", "-create", "outaddr=1:" + ADDR_TEST], None,
         ser_tx(vout=[(COIN, p2pkh(H20))]) + "\n", "", 0),
        ("main address in regression-test mode", ["-regtest", "-create", "outaddr=1:" + ADDR_MAIN], None, "",
         err("invalid TX output address"), 1),
        ("bad script word", ["-create", "outscript=1:DUP NOSUCHOP"], None, "", err("script parse error"), 1),
        ("json of inputs and outputs", ["-json", TX_IN_OUT], None,
         tx_json(TX_IN_OUT, [(TXID_A, 0), (TXID_B, 5)], [
             {"value": 1.0, "n": 0, "scriptPubKey": {
                 "asm": "OP_DUP OP_HASH160 %s OP_EQUALVERIFY OP_CHECKSIG" % H20.hex(), "hex": p2pkh(H20),
                 "reqSigs": 1, "type": "pubkeyhash", "addresses": [ADDR_MAIN]}},
             {"value": 2.0, "n": 1, "scriptPubKey": {"asm": "1", "hex": "51", "type": "nonstandard"}},
         ]), "", 0),
        ("failing command after good ones prints nothing else", ["-create", "outscript=1:", "nversion=3",
                                                                 "outscript=2:"], None, "",
         err("Invalid TX version requested"), 1),
        ("unknown command", ["-create", "Nversion=1"], None, "", err("unknown command"), 1),

        # Registers.
        ("set without name", ["-create", "set=:[]"], None, "", err("Register input requires NAME:VALUE"), 1),
        ("set without value", ["-create", "set=a:"], None, "", err("Register input requires NAME:VALUE"), 1),
        ("set without colon", ["-create", "set=a"], None, "", err("Register input requires NAME:VALUE"), 1),
        ("set broken json", ["-create", "set=a:{"], None, "", err("Cannot parse JSON for key a"), 1),
        ("set too deep json", ["-create", "set=a:" + "[" * 5000 + "]" * 5000], None, "",
         err("Cannot parse JSON for key a"), 1),
        ("load without colon", ["-create", "load=a"], None, "", err("Register load requires NAME:FILENAME"), 1),
        ("load missing file", ["-create", "load=a:" + missing], None, "", err("Cannot open file " + missing), 1),
        ("load a directory", ["-create", "load=a:" + tmp], None, "", err("Error reading file " + tmp), 1),
        ("load endless file", ["-create", "load=a:/dev/zero"], None, "", err("Error reading file /dev/zero"), 1),
        ("load broken json", ["-create", "load=b:" + bad_json], None, "", err("Cannot parse JSON for key b"), 1),
        ("loaded register is used", ["-create", "load=privatekeys:" + keys_file, set_reg("prevtxs", []), "sign="],
         None, "", err("privatekey not a string"), 1),
        ("later set replaces", ["-create", set_reg("privatekeys", [1]), set_reg("privatekeys", ["x"]),
                                set_reg("prevtxs", []), "sign=ALL"], None, "", err("privatekey not valid"), 1),

        # Signing failures, in the order they are checked.
        ("sign without registers", ["-create", "sign=ALL"], None, "",
         err("privatekeys register variable must be set."), 1),
        ("lower-case flag", ["-create", "sign=all"], None, "", err("unknown sighash flag/sign option"), 1),
        ("sign without prevtxs", ["-create", set_reg("privatekeys", []), "sign=ALL"], None, "",
         err("prevtxs register variable must be set."), 1),
        ("key of the test network", ["-create", set_reg("privatekeys", [KEY_TEST]), set_reg("prevtxs", []),
                                     "sign=ALL"], None, "", err("privatekey not valid"), 1),
        ("key of zero", ["-create", set_reg("privatekeys", [KEY_ZERO]), set_reg("prevtxs", []), "sign=ALL"],
         None, "", err("privatekey not valid"), 1),
        ("key of the curve order", ["-create", set_reg("privatekeys", {"k": KEY_ORDER}), set_reg("prevtxs", []),
                                    "sign=ALL"], None, "", err("privatekey not valid"), 1),
        ("prevtxs element not an object", ["-create", set_reg("privatekeys", []), set_reg("prevtxs", [1]),
                                           "sign=ALL"], None, "", err("expected prevtxs internal object"), 1),
        ("vout as text", ["-create", set_reg("privatekeys", []),
                          set_reg("prevtxs", [prevtx(TXID_A, "0", "51")]), "sign=ALL"], None, "",
         err("prevtxs internal object typecheck fail"), 1),
        ("txid missing", ["-create", set_reg("privatekeys", []),
                          set_reg("prevtxs", [{"vout": 0, "scriptPubKey": "51"}]), "sign=ALL"], None, "",
         err("prevtxs internal object typecheck fail"), 1),
        ("txid not hex", ["-create", set_reg("privatekeys", []), set_reg("prevtxs", [prevtx("xyz", 0, "51")]),
                          "sign=ALL"], None, "", err("txid must be hexadecimal string (not 'xyz')"), 1),
        ("vout negative", ["-create", set_reg("privatekeys", []), set_reg("prevtxs", [prevtx(TXID_A, -1, "51")]),
                           "sign=ALL"], None, "", err("vout must be positive"), 1),
        ("vout beyond 32 bits", ["-create", set_reg("privatekeys", []),
                                 set_reg("prevtxs", [prevtx(TXID_A, 4294967296, "51")]), "sign=ALL"], None, "",
         err("vout out of range"), 1),
        ("script not hex", ["-create", set_reg("privatekeys", []), set_reg("prevtxs", [prevtx(TXID_A, 0, "0g")]),
                            "sign=ALL"], None, "", err("scriptPubKey must be hexadecimal string (not '0g')"), 1),
        ("redeem script not text", ["-create", set_reg("privatekeys", []),
                                    set_reg("prevtxs", [prevtx(TXID_A, 0, p2sh(H20), redeemScript=5)]), "sign=ALL"],
         None, "", err("redeemScript must be hexadecimal string (not '')"), 1),
        ("two scripts for one output", ["-create", set_reg("privatekeys", []),
                                        set_reg("prevtxs", [prev_a, prevtx(TXID_A, 0, "51")]), "sign=ALL"], None, "",
         err("Previous output scriptPubKey mismatch:\nOP_DUP OP_HASH160 %s OP_EQUALVERIFY OP_CHECKSIG\nvs:\n1"
             % H20.hex()), 1),

        # Signing that succeeds without signing anything.
        ("same script twice, no key", [TX_IN, set_reg("privatekeys", []), set_reg("prevtxs", [prev_a, prev_a]),
                                       "sign=ALL"], None, TX_IN + "\n", "", 0),
        ("key of another address", [TX_IN, set_reg("privatekeys", [KEY_MAIN]), set_reg("prevtxs", [prev_a]),
                                    "sign="], None, TX_IN + "\n", "", 0),
        ("keys as a plain string", [TX_IN, set_reg("privatekeys", '"abc"'), set_reg("prevtxs", {"p": prev_a}),
                                    "sign=NONE"], None, TX_IN + "\n", "", 0),
        ("long redeem script is left out", [TX_IN, set_reg("privatekeys", []),
                                            set_reg("prevtxs", [prevtx(TXID_A, 0, p2sh(H20), redeemScript="51" * 521)]),
                                            "sign=ALL"], None, TX_IN + "\n", "", 0),
        ("keys of the test network on it", ["-testnet", TX_IN, set_reg("privatekeys", [KEY_TEST]),
                                            set_reg("prevtxs", [prev_a]), "sign=ALL"], None, TX_IN + "\n", "", 0),
    ]


def run_case(tx_tool, home, case):
    name, args, stdin, want_out, want_err, want_rc = case
    kwargs = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, "env": dict(os.environ, HOME=home),
              "timeout": 60}
    if isinstance(stdin, int):
        kwargs["stdin"] = stdin
    else:
        kwargs["input"] = stdin if stdin is not None else b""
    proc = subprocess.run([tx_tool] + args, **kwargs)
    out, errtext = proc.stdout.decode(), proc.stderr.decode()
    problems = []
    if isinstance(want_out, dict):
        try:
            if json.loads(out) != want_out:
                problems.append("JSON output differs")
        except ValueError:
            problems.append("output is not JSON")
        if not out.startswith('{\n    "txid": ') or not out.endswith("}\n"):
            problems.append("JSON not written with four-space indentation")
    elif name.startswith("no arguments") or name.startswith("help"):
        version = out.split("\n", 1)[0].rsplit(" ", 1)[-1]
        if out != want_out.format(version=version) or not version.startswith("v"):
            problems.append("help text differs")
    elif out != want_out:
        problems.append("output differs")
    if errtext != want_err:
        problems.append("error output differs")
    if proc.returncode != want_rc:
        problems.append("exit status %d, expected %d" % (proc.returncode, want_rc))
    if problems:
        show = lambda s: s if len(s) < 400 else s[:400] + "..."
        return "%s: %s\n  stdout: %r\n  stderr: %r\n  expected stdout: %r\n  expected stderr: %r" % (
            name, "; ".join(problems), show(out), show(errtext), show(str(want_out)), want_err)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tx", required=True, help="path of the klqcoin-tx program")
    tx_tool = os.path.abspath(parser.parse_args().tx)

    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        home = os.path.join(tmp, "home")
        os.mkdir(home)
        table = cases(tmp)
        for case in table:
            failure = run_case(tx_tool, home, case)
            if failure:
                failures.append(failure)
        for case in table:
            if isinstance(case[2], int):
                os.close(case[2])

        # A result that cannot be written is no success.
        with open("/dev/full", "w") as full:
            proc = subprocess.run([tx_tool, "-create"], stdout=full, stderr=subprocess.PIPE, timeout=60)
        if proc.returncode != 1 or proc.stderr != b"error: cannot write to standard output\n":
            failures.append("write to a full device: status %d, stderr %r" % (proc.returncode, proc.stderr))

        # The tool keeps no data directory.
        if os.listdir(home):
            failures.append("files made in the home directory: %r" % os.listdir(home))

    for failure in failures:
        print("FAIL " + failure)
    print("%d cases, %d failures" % (len(table) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
