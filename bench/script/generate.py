#!/usr/bin/env python3
"""Writes the generated benchmark scripts into a folder, in the script language and in Lua:
parse.xs/.lua, a 5,000-line script of function definitions that are never called (so running
it is parsing it), sum.xs/.lua, one expression of 2,000 "+" terms, and sumN.xs/.lua for the
lengths in SUM_TERMS, which show how the cost of one expression grows with its length. The
longest stays below the parser's nesting limit (a sum of about 3,990 terms)."""
import sys, os

out = sys.argv[1]
lines_xs, lines_lua = [], []
n = 0
while len(lines_xs) + 7 <= 4999:
    lines_xs += [
        f"int f{n}(int a, int b) {{",
        f"    int c = a * 2 + b;",
        f"    if (c > 10) {{ c = c - 3; }} else {{ c = c + 1; }}",
        f"    for (c = 0; c < a; c++) {{ b = b + c; }}",
        f"    print(\"value \" + c);",
        f"    return c + b;",
        f"}}",
    ]
    lines_lua += [
        f"function f{n}(a, b)",
        f"    local c = a * 2 + b",
        f"    if c > 10 then c = c - 3 else c = c + 1 end",
        f"    c = 0 while c < a do b = b + c c = c + 1 end",
        f"    print(\"value \" .. c)",
        f"    return c + b",
        f"end",
    ]
    n += 1
while len(lines_xs) < 4999:
    lines_xs.append(f"int g{len(lines_xs)} = {len(lines_xs)};")
    lines_lua.append(f"local g{len(lines_lua)} = {len(lines_lua)}")
lines_xs.append('print("parsed");')
lines_lua.append('print("parsed")')
with open(os.path.join(out, "parse.xs"), "w") as f:
    f.write("\n".join(lines_xs) + "\n")
with open(os.path.join(out, "parse.lua"), "w") as f:
    f.write("\n".join(lines_lua) + "\n")

SUM_TERMS = (500, 1000, 2000, 3900)


def write_sum(name, count):
    terms = " + ".join(["a"] * count)
    with open(os.path.join(out, f"{name}.xs"), "w") as f:
        f.write(f"int a = 1;\nint x;\nx = {terms};\nprint(x);\n")
    with open(os.path.join(out, f"{name}.lua"), "w") as f:
        f.write(f"local a = 1\nlocal x\nx = {terms}\nprint(x)\n")


write_sum("sum", 2000)
for count in SUM_TERMS:
    write_sum(f"sum{count}", count)
