"""Dumps an .xlsx as JSON (sheets, column widths, cells with value, formula
cache, number format, font and alignment) so the tests can check what a real
reader sees."""
import datetime
import json
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel


def plain(v):
    if isinstance(v, datetime.timedelta):
        return v.total_seconds() / 86400.0
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return to_excel(v)
    return v


def main(path):
    book = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    out = {"sheets": []}
    for ws in book.worksheets:
        cs = cached[ws.title]
        sheet = {"name": ws.title, "widths": {}, "cells": {}}
        for letter, dim in ws.column_dimensions.items():
            lo, hi = dim.min or 0, dim.max or 0
            for i in range(lo, hi + 1):
                sheet["widths"][openpyxl.utils.get_column_letter(i)] = dim.width
        for row in ws.iter_rows():
            for c in row:
                font, al = c.font, c.alignment
                color = font.color.rgb if font is not None and font.color is not None else None
                sheet["cells"][c.coordinate] = {
                    "value": plain(c.value),
                    "type": c.data_type,
                    "cached": plain(cs[c.coordinate].value),
                    "format": c.number_format,
                    "bold": bool(font.b),
                    "color": color if isinstance(color, str) else None,
                    "h": al.horizontal,
                    "v": al.vertical,
                    "wrap": bool(al.wrap_text),
                }
        out["sheets"].append(sheet)
    json.dump(out, sys.stdout, ensure_ascii=False)


main(sys.argv[1])
