"""Reads the records of a wallet file's database "main" as its B-tree holds
them, from the file's bytes, with where each key item lies: what a cursor
over the tree returns, without the stale copies of moved or changed items
that the pages' unused space keeps. Pages are little-endian; the file's own
tree names the database's metadata page (big-endian), which names its root."""

import struct

PAGE_INTERNAL, PAGE_LEAF = 3, 5
ITEM_PLAIN = 1
PAGE_HEADER = 26  # the log sequence number, page numbers, counts, level, type
ENTRIES_IN_HEADER = 20
ROOT_IN_META = 88


def _page_size(data):
    return struct.unpack_from("<I", data, 20)[0]


def _header(data, size, pgno):
    _, _, _, next_pgno, entries, high_free, _, kind = struct.unpack_from("<QIIIHHBB", data, pgno * size)
    return next_pgno, entries, high_free, kind


def _item(data, size, pgno, index):
    return pgno * size + struct.unpack_from("<H", data, pgno * size + PAGE_HEADER + 2 * index)[0]


def _first_leaf(data, size, pgno):
    while True:
        kind = _header(data, size, pgno)[3]
        if kind == PAGE_LEAF:
            return pgno
        if kind != PAGE_INTERNAL:
            raise ValueError("page %d is no tree page" % pgno)
        pgno = struct.unpack_from("<I", data, _item(data, size, pgno, 0) + 4)[0]


def _overflow(data, size, pgno, length):
    """The bytes of an overflow item, and its pages."""
    out, pages = b"", set()
    while pgno and len(out) < length:
        next_pgno, _, high_free, _ = _header(data, size, pgno)
        out += data[pgno * size + PAGE_HEADER:pgno * size + PAGE_HEADER + high_free]
        pages.add(pgno)
        pgno = next_pgno
    return out[:length], pages


def _leaf_items(data, size, root):
    """(key, offset of the key's bytes or None when on overflow pages,
    value, the pages the record's items lie on) of each record, walking the
    leaves from the first."""
    records = []
    pgno = _first_leaf(data, size, root)
    while pgno:
        next_pgno, entries, _, _ = _header(data, size, pgno)
        items = []
        for index in range(entries):
            at = _item(data, size, pgno, index)
            length, kind = struct.unpack_from("<HB", data, at)
            if kind & 0x7f == ITEM_PLAIN:
                items.append((data[at + 3:at + 3 + length], at + 3, {pgno}))
            else:
                _, _, _, first, total = struct.unpack_from("<HBBII", data, at)
                value, pages = _overflow(data, size, first, total)
                items.append((value, None, pages | {pgno}))
        records += [(items[i][0], items[i][1], items[i + 1][0], items[i][2] | items[i + 1][2])
                    for i in range(0, len(items), 2)]
        pgno = next_pgno
    return records


def _leaves(data, size, root):
    return [record[:3] for record in _leaf_items(data, size, root)]


def _main_meta(data):
    """The metadata page of the database "main"."""
    size = _page_size(data)
    for key, _, value in _leaves(data, size, struct.unpack_from("<I", data, ROOT_IN_META)[0]):
        if key == b"main":
            return struct.unpack(">I", value)[0]
    raise ValueError("no database main")


def live_records(data):
    """The records of the database "main": (key, offset of the key's bytes
    in data or None, value), in key order."""
    size = _page_size(data)
    return _leaves(data, size, root_page(data))


def record_pages(data):
    """The pages that each record of the database "main" lies on, its
    value's overflow pages among them, by key."""
    return {key: pages for key, _, _, pages in _leaf_items(data, _page_size(data), root_page(data))}


def internal_pages(data):
    """The internal pages of the database "main"'s tree below its root."""
    size, root = _page_size(data), root_page(data)
    pages, level = [], [root]
    while level:
        children = []
        for pgno in level:
            _, entries, _, kind = _header(data, size, pgno)
            if kind != PAGE_INTERNAL:
                continue
            if pgno != root:
                pages.append(pgno)
            children += [struct.unpack_from("<I", data, _item(data, size, pgno, i) + 4)[0] for i in range(entries)]
        level = children
    return pages


def root_page(data):
    """The root page of the database "main"'s tree."""
    return struct.unpack_from("<I", data, _main_meta(data) * _page_size(data) + ROOT_IN_META)[0]


def page_size(data):
    return _page_size(data)


def item_past_count(data, pgno):
    """The bytes of the plain item that the page's slot just past its count
    points at (a stale slot, left by an erased item), or None when it points
    at none."""
    size = _page_size(data)
    entries = _header(data, size, pgno)[1]
    at = _item(data, size, pgno, entries)
    if at < pgno * size + PAGE_HEADER + 2 * (entries + 1) or at + 3 > (pgno + 1) * size:
        return None
    length, kind = struct.unpack_from("<HB", data, at)
    if kind != ITEM_PLAIN or at + 3 + length > (pgno + 1) * size:
        return None
    return data[at + 3:at + 3 + length]


def entries_at(data, pgno):
    """Where a page's count of entries (two bytes) lies in the file."""
    return pgno * _page_size(data) + ENTRIES_IN_HEADER


def page_of(data, offset):
    return offset // _page_size(data)
