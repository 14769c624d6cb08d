#!/usr/bin/python3
"""Prints an .xls workbook as JSON, read with the independent reader xlrd.

Usage: /usr/bin/python3 read_xls.py FILE

Output: {"log": "<the warnings and notes xlrd logged>",
         "sheets": [{"name": ..., "rows": [[cell, ...], ...]}, ...]}
where a cell is [kind, value] for empty cells and [kind, value, number_format] otherwise;
kind is one of empty, text, number, date, bool, error, blank, and dates are decoded
to "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss". Rows keep their own length (ragged), so
trailing empty cells do not appear. The log also reports, marked "***", what xlrd
does not check: record sizes, the shared string table's reference count and the
EXTSST offsets.
"""
import io
import json
import struct
import sys

import xlrd

KINDS = {
    xlrd.XL_CELL_EMPTY: "empty",
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "bool",
    xlrd.XL_CELL_ERROR: "error",
    xlrd.XL_CELL_BLANK: "blank",
}


def cell_value(book, cell):
    if cell.ctype == xlrd.XL_CELL_DATE:
        y, m, d, hh, mm, ss = xlrd.xldate.xldate_as_tuple(cell.value, book.datemode)
        text = "%04d-%02d-%02d" % (y, m, d)
        if (hh, mm, ss) != (0, 0, 0):
            text += " %02d:%02d:%02d" % (hh, mm, ss)
        return text
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return bool(cell.value)
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code.get(cell.value, cell.value)
    if cell.ctype == xlrd.XL_CELL_EMPTY:
        return None
    return cell.value


def cell_json(book, cell):
    kind = KINDS[cell.ctype]
    value = cell_value(book, cell)
    if cell.ctype == xlrd.XL_CELL_EMPTY:
        return [kind, value]
    xf = book.xf_list[cell.xf_index]
    return [kind, value, book.format_map[xf.format_key].format_str]


def complaints(log):
    # At verbosity 1 xlrd also logs plain facts; its warnings and notes carry these marks.
    return "".join(line for line in log.splitlines(True) if "***" in line or "!!!" in line)


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from("<HH", stream, pos)
        if rtype == 0:  # the zero padding after the last sheet
            break
        yield pos, rtype, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


def check_shared_strings(path):
    with open(path, "rb") as f:
        stream = xlrd.compdoc.CompDoc(f.read(), logfile=io.StringIO()).get_named_stream("Workbook")
    recs = list(records(stream))
    oversized = [r[:2] for r in recs if len(r[2]) > 8224]
    if oversized:
        return "*** records over 8224 bytes at (position, type) %r\n" % oversized[:3]
    sst = [i for i, r in enumerate(recs) if r[1] == 0x00FC]
    if not sst:
        return ""
    i = sst[0]
    data = recs[i][2]
    total, unique = struct.unpack_from("<II", data)
    off = 8
    starts = []  # (stream position, offset in its record counting the header) of each string
    for _ in range(unique):
        if off >= len(data):
            i += 1
            data, off = recs[i][2], 0
        starts.append((recs[i][0] + 4 + off, 4 + off))
        nchars, flags = struct.unpack_from("<HB", data, off)
        off += 3
        got = 0
        while True:
            width = 2 if flags & 1 else 1
            n = min((len(data) - off) // width, nchars - got)
            got += n
            off += n * width
            if got == nchars:
                break
            i += 1
            if recs[i][1] != 0x003C:
                return "*** SST string %d runs past its CONTINUE records\n" % len(starts)
            data, flags, off = recs[i][2], recs[i][2][0], 1
    log = ""
    refs = sum(1 for r in recs if r[1] == 0x00FD)
    if refs != total:
        log += "*** SST counts %d references, the sheets hold %d\n" % (total, refs)
    if i + 1 >= len(recs) or recs[i + 1][1] != 0x00FF:
        return log + "*** no EXTSST after the SST\n"
    ext = recs[i + 1][2]
    per_bucket = struct.unpack_from("<H", ext)[0]
    buckets = [struct.unpack_from("<IH", ext, 2 + 8 * k) for k in range((len(ext) - 2) // 8)]
    expected = starts[::per_bucket] if per_bucket >= 8 else []
    if buckets != expected:
        k = next((k for k, b in enumerate(buckets) if k >= len(expected) or b != expected[k]), len(buckets))
        log += "*** EXTSST (%d strings a bucket) bucket %d: %r, the string starts at %r\n" % (
            per_bucket, k, buckets[k:k + 1], expected[k:k + 1])
    return log


def main():
    log = io.StringIO()
    # verbosity 1 makes xlrd check more, e.g. that DIMENSIONS matches the cells.
    book = xlrd.open_workbook(sys.argv[1], logfile=log, verbosity=1, formatting_info=True, ragged_rows=True)
    sheets = []
    for sheet in book.sheets():
        rows = [[cell_json(book, c) for c in sheet.row(r)] for r in range(sheet.nrows)]
        sheets.append({"name": sheet.name, "rows": rows})
    report = complaints(log.getvalue()) + check_shared_strings(sys.argv[1])
    json.dump({"log": report, "sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
