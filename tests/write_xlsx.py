#!/usr/bin/python3
"""Writes an .xlsx workbook with the independent writer openpyxl, for the import tests.

Usage: /usr/bin/python3 write_xlsx.py FILE SHEETS_JSON

SHEETS_JSON: [{"name": ..., "rows": [[cell, ...], ...]}, ...] where a cell is null (empty), a string,
a number, true/false, {"date": "YYYY-MM-DD"} (a date cell), or {"formula": "=..."} (openpyxl writes
no cached value for it).
"""
import datetime
import json
import sys

import openpyxl


def value(cell):
    if isinstance(cell, dict) and "date" in cell:
        return datetime.datetime.strptime(cell["date"], "%Y-%m-%d")
    if isinstance(cell, dict) and "formula" in cell:
        return cell["formula"]
    return cell


def main():
    sheets = json.loads(sys.argv[2])
    book = openpyxl.Workbook()
    book.remove(book.active)
    for s in sheets:
        sheet = book.create_sheet(s["name"])
        for r, row in enumerate(s["rows"], start=1):
            for c, cell in enumerate(row, start=1):
                if cell is None:
                    continue
                target = sheet.cell(row=r, column=c, value=value(cell))
                if isinstance(cell, dict) and "date" in cell:
                    target.number_format = "yyyy-mm-dd"
    book.save(sys.argv[1])


if __name__ == "__main__":
    main()
