#!/usr/bin/python3
"""Prints an .xlsx workbook as JSON, read with the independent reader openpyxl.

Usage: /usr/bin/python3 read_xlsx.py FILE

Output: {"sheets": [{"name": ..., "widths": {"A": width, ...}, "rows": [[cell, ...], ...]}, ...]}
with cells as read_xls.py prints them: [kind, value] for empty cells, [kind, value, number_format]
otherwise; kind is one of empty, text, number, date, bool, and dates are "YYYY-MM-DD" (with
" hh:mm:ss" when there is a time of day). Trailing empty cells of a row are left out. Widths are
in Excel's character units, for the columns that set one.
"""
import datetime
import json
import sys

import openpyxl


def cell_json(cell):
    v = cell.value
    if v is None:
        return ["empty", None]
    if isinstance(v, bool):
        return ["bool", v, cell.number_format]
    if isinstance(v, datetime.datetime):
        text = v.strftime("%Y-%m-%d")
        if v.time() != datetime.time(0):
            text += v.strftime(" %H:%M:%S")
        return ["date", text, cell.number_format]
    if isinstance(v, datetime.date):
        return ["date", v.strftime("%Y-%m-%d"), cell.number_format]
    if isinstance(v, (int, float)):
        return ["number", v, cell.number_format]
    return ["text", str(v), cell.number_format]


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            cells = [cell_json(c) for c in row]
            while cells and cells[-1][0] == "empty":
                cells.pop()
            rows.append(cells)
        widths = {k: d.width for k, d in sheet.column_dimensions.items() if d.customWidth}
        sheets.append({"name": sheet.title, "widths": widths, "rows": rows})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
