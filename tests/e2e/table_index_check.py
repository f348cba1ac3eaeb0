#!/usr/bin/env python3
"""The index of hook and service tables against the sources: every struct of src/ made only of function
pointers must have a row in docs/tables.md, every row must name a struct its header declares, and each seam must
be written the one way the page describes (its object declared extern in that header, named for its type, and
defined constinit where its defaults are the table as the program starts).

    table_index_check.py [<source tree>]
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402

POINTER = re.compile(r"\(\s*(?:SYS_\w+\s*)?\*\s*\w+\s*\)\s*\(")


def index_rows(page):
    """The rows of the page's tables, as lists of cells with the backticks taken off."""
    rows = []
    for line in open(page, encoding="utf-8"):
        if line.startswith("| `"):
            rows.append([cell.strip().strip("`") for cell in line.strip().strip("|").split("|")])
    return rows


def sources(source, suffixes):
    for folder, _, files in os.walk(os.path.join(source, "src")):
        for file in files:
            if file.endswith(suffixes):
                path = os.path.join(folder, file)
                yield path, open(path, encoding="utf-8").read()


def function_tables(source):
    """{type: file} of every struct in src/ whose members are all function pointers."""
    found = {}
    for path, text in sources(source, (".h", ".cpp")):
        for opening in re.finditer(r"^struct (\w+) \{", text, re.MULTILINE):
            body = re.sub(r"//[^\n]*", "", text[opening.end():text.find("\n};", opening.end())])
            members = [" ".join(d.split()) for d in body.split(";")]
            members = [m for m in members if m and not m.startswith(("static_assert", "using "))]
            if members and all(POINTER.search(m) for m in members):
                found[opening.group(1)] = os.path.relpath(path, os.path.join(source, "src"))
    return found


def check(source):
    """The failures of the source tree's index."""
    failures = []
    indexed = {}
    definitions = "\n".join(text for _, text in sources(source, (".cpp",)))
    declared = {}
    for path, text in sources(source, (".h",)):
        for found in re.finditer(r"^struct (\w+) \{", text, re.MULTILINE):
            declared[found.group(1)] = os.path.relpath(path, os.path.join(source, "src"))
    for cells in index_rows(os.path.join(source, "docs", "tables.md")):
        if len(cells) not in (3, 5, 6):
            failures.append("docs/tables.md: a row of %d cells: %s" % (len(cells), " | ".join(cells)))
            continue
        type_name, header = (cells[0], cells[1]) if len(cells) == 3 else (cells[1], cells[2])
        indexed[type_name] = header
        path = os.path.join(source, "src", header)
        text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
        # A seam's header declares its object; the type may come from an interface header it includes.
        if type_name not in declared:
            failures.append("docs/tables.md: no header of src/ declares struct %s" % type_name)
        elif len(cells) != 6 and declared[type_name] != header:
            failures.append("docs/tables.md: struct %s is declared in %s, not %s" % (type_name, declared[type_name],
                                                                                    header))
        if len(cells) != 6 or "." in cells[0]:
            continue  # a library's own table, one built for each hand-over, or one inside a subsystem's state
        table = cells[0]
        if table != "re" and table + "_t" != type_name:
            failures.append("docs/tables.md: %s is not named for its type %s" % (table, type_name))
        if not re.search(r"^extern %s %s;" % (re.escape(type_name), re.escape(table)), text, re.MULTILINE):
            failures.append("%s: no 'extern %s %s;'" % (header, type_name, table))
        if cells[5] == "initial" and not re.search(r"^constinit %s %s\b" % (re.escape(type_name), re.escape(table)),
                                                   definitions, re.MULTILINE):
            failures.append("%s: its defaults are its first value, so it must be defined constinit" % table)

    tables = function_tables(source)
    for type_name, file in sorted(tables.items()):
        if type_name not in indexed:
            failures.append("%s: struct %s is a table of function pointers with no row in docs/tables.md" %
                            (file, type_name))
    print("tables: %d rows, %d function-pointer structs in src/" % (len(indexed), len(tables)))
    return failures


def main():
    source = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return report.finish(check(source))


if __name__ == "__main__":
    sys.exit(main())
