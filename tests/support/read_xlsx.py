#!/usr/bin/env python3
"""Reads a workbook back as JSON for the tests: every sheet's name and every row's cells,
each cell as [type, value] with openpyxl's data type ("s" text, "n" number, "d" date,
"b" true/false) or null for an empty cell, and whether the workbook is a template."""
import json
import sys

import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            rows.append([None if c.value is None else [c.data_type, c.value] for c in row])
        sheets.append({"name": sheet.title, "rows": rows})
    json.dump({"sheets": sheets, "template": bool(book.template)}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
