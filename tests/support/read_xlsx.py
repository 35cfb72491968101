#!/usr/bin/env python3
"""Reads a workbook back as JSON for the tests: every sheet's name and every row's cells,
each cell as [type, value] with openpyxl's data type ("s" text, "n" number, "d" date,
"b" true/false) or null for an empty cell, and whether the workbook is a template.

A text is read as the spreadsheet applications read it: "_xHHHH_" is the character of code
HHHH (so "_x005F_" is "_"), in one pass from the left. openpyxl leaves these escapes in inline
strings as they are and only drops "x005F_" from shared ones, so its shared-string reading is
replaced by a plain one and every text cell is unescaped here."""
import json
import re
import sys

import openpyxl
import openpyxl.reader.excel
from openpyxl.cell.text import Text
from openpyxl.xml.constants import SHEET_MAIN_NS
from openpyxl.xml.functions import iterparse

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def unescape(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def read_string_table(xml_source):
    strings = []
    for _, node in iterparse(xml_source):
        if node.tag == "{%s}si" % SHEET_MAIN_NS:
            strings.append(Text.from_tree(node).content)
            node.clear()
    return strings


openpyxl.reader.excel.read_string_table = read_string_table


def cell(c):
    if c.value is None:
        return None
    return [c.data_type, unescape(c.value) if isinstance(c.value, str) else c.value]


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            rows.append([cell(c) for c in row])
        sheets.append({"name": sheet.title, "rows": rows})
    json.dump({"sheets": sheets, "template": bool(book.template)}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
