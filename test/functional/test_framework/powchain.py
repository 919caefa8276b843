"""Proof-of-work chains of the regression-test network past the first 24
blocks: the target each block must meet (the weighted average over the last
24 blocks, in the node's 256-bit arithmetic, which wraps), and a builder of
chains and forks whose headers follow it. The proof-of-work phase of the
network ends at height 200."""

import concurrent.futures
import struct
import subprocess

from .blocks import COIN, Block, _target, coinbase
from .util import TestFailure

LAST_POW_HEIGHT = 200
TARGET_SPACING = 120
AVERAGING_WINDOW = 24
POW_LIMIT = (1 << 255) - 1
MASK = (1 << 256) - 1
LIMIT_BITS = 0x207FFFFF


def set_compact(bits):
    size = bits >> 24
    word = bits & 0x007FFFFF
    if size <= 3:
        return word >> (8 * (3 - size))
    return (word << (8 * (size - 3))) & MASK


def get_compact(value):
    size = (value.bit_length() + 7) // 8
    if size <= 3:
        compact = (value << (8 * (3 - size))) & 0xFFFFFFFF
    else:
        compact = (value >> (8 * (size - 3))) & 0xFFFFFFFF
    if compact & 0x00800000:
        compact >>= 8
        size += 1
    return compact | (size << 24)


def next_bits(chain):
    """The bits required of the block after chain[-1]; chain holds (time,
    bits) of every block from the genesis block (height 0) on."""
    height = len(chain) - 1
    if height < AVERAGING_WINDOW:
        return get_compact(POW_LIMIT)
    count = 0
    average = 0
    timespan = 0
    last_time = 0
    h = height
    while h > 0 and count < AVERAGING_WINDOW:
        time_, bits = chain[h]
        count += 1
        target = set_compact(bits)
        average = target if count == 1 else (((average * count) & MASK) + target) % (1 << 256) // (count + 1)
        if last_time > 0:
            timespan += last_time - time_
        last_time = time_
        h -= 1
    target_timespan = count * TARGET_SPACING
    timespan = max(target_timespan // 3, min(timespan, target_timespan * 3))
    new = ((average * timespan) & MASK) // target_timespan
    return get_compact(min(new, POW_LIMIT))


def easiest_allowed_bits(required):
    """The proof-of-work phase accepts a difficulty within half of the
    block's own: a target 1.4 times the required one stays inside that and
    saves hashing."""
    return get_compact(min(set_compact(required) * 14 // 10, POW_LIMIT))


def build_pow_chain(hasher, chain_bits, prev_hash, prev_time, start_height, count, script, tag=0,
                    spacing=TARGET_SPACING):
    """count blocks from start_height on top of prev_hash; chain_bits holds
    (time, bits) of the blocks up to the parent and is extended. tag makes
    the coinbases (and so the blocks) of a fork differ from another branch:
    each pays tag units less than the reward, since paying more is allowed
    only while a node's masternode data is not yet synchronised."""
    if start_height + count - 1 > LAST_POW_HEIGHT:
        raise ValueError("proof-of-work blocks end at height %d" % LAST_POW_HEIGHT)
    blocks = []
    for height in range(start_height, start_height + count):
        prev_time += spacing
        bits = easiest_allowed_bits(next_bits(chain_bits))
        block = Block(prev_hash, prev_time, [coinbase(height, COIN - tag, script)], bits=bits)
        solve(hasher, block)
        block.height = height
        blocks.append(block)
        chain_bits.append((prev_time, bits))
        prev_hash = block.hash_hex
    return blocks


def solve(hasher, block, workers=3):
    """Finds a nonce for the block, hashing batches of headers on a few
    klq-hash11 processes at once (targets past height 24 take thousands of
    hashes)."""
    target = _target(block.bits)
    batch = max(16, min(4096, (1 << 256) // (target + 1) // workers))
    prefix = block.header(0)[:76]
    start = 0
    while start < (1 << 32):
        procs = []
        for w in range(workers):
            nonces = range(start + w * batch, min(start + (w + 1) * batch, 1 << 32))
            text = "".join((prefix + struct.pack("<I", n)).hex() + "\n" for n in nonces)
            proc = subprocess.Popen([hasher.tool], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            procs.append((nonces, proc, text))
        # Written and read from threads, so that the processes hash at once.
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            outputs = list(pool.map(lambda p: (p[0], p[1].communicate(p[2], timeout=120)[0]), procs))
        for nonces, out in outputs:
            for nonce, h in zip(nonces, out.split()):
                if int(h, 16) <= target:
                    block.nonce = nonce
                    block.hash_hex = h
                    return block
        start += workers * batch
    raise TestFailure("no nonce found")
