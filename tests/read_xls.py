#!/usr/bin/python3
"""Prints an .xls workbook as JSON, read with the independent reader xlrd.

Usage: /usr/bin/python3 read_xls.py FILE

Output: {"log": "<the warnings and notes xlrd logged>",
         "sheets": [{"name": ..., "rows": [[cell, ...], ...]}, ...]}
where a cell is [kind, value] for empty cells and [kind, value, number_format] otherwise;
kind is one of empty, text, number, date, bool, error, blank, and dates are decoded
to "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss". Rows keep their own length (ragged), so
trailing empty cells do not appear.
"""
import io
import json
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


def main():
    log = io.StringIO()
    # verbosity 1 makes xlrd check more, e.g. that DIMENSIONS matches the cells.
    book = xlrd.open_workbook(sys.argv[1], logfile=log, verbosity=1, formatting_info=True, ragged_rows=True)
    sheets = []
    for sheet in book.sheets():
        rows = [[cell_json(book, c) for c in sheet.row(r)] for r in range(sheet.nrows)]
        sheets.append({"name": sheet.name, "rows": rows})
    json.dump({"log": complaints(log.getvalue()), "sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
