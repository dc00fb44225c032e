#!/usr/bin/env python3
"""The launcher's key as .reg text for the editing and reach demos.

  demo_reg.py write OUT MODEL.json
      Writes a .reg file (UTF-16, CRLF) of the key from a model {"names": [...], "groups":
      [[[target, name, arguments, folder], ...], ...], "current": N}: "GroupNames" and
      "GroupN" as REG_MULTI_SZ in the stored item format (fields joined by U+001F),
      "CurrentGroup" as a DWORD; with "dwords": {NAME: N, ...} those values as DWORDs and
      with "rect": [L, T, R, B] "MainWindowRect" as 16 bytes of REG_BINARY.
  demo_reg.py values FILE
      The values of a .reg file (as Wine exports them: UTF-16, continued lines), one a line:
      "NAME TYPE HEX", sorted by name.
"""
import json
import struct
import sys


def multi(strings):
    return ("\0".join(strings) + "\0\0").encode("utf-16-le") if strings else b"\0\0"


def hex_list(data):
    return ",".join("%02x" % b for b in data)


def write(out, model):
    lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_CURRENT_USER\\Software\\Tovikdock]"]
    lines.append('"GroupNames"=hex(7):' + hex_list(multi(model["names"])))
    for g, items in enumerate(model["groups"]):
        lines.append('"Group%d"=hex(7):' % g + hex_list(multi(["\x1f".join(item) for item in items])))
    lines.append('"CurrentGroup"=dword:%08x' % model["current"])
    for name, value in sorted(model.get("dwords", {}).items()):
        lines.append('"%s"=dword:%08x' % (name, value))
    if "rect" in model:
        lines.append('"MainWindowRect"=hex:' + hex_list(struct.pack("<4i", *model["rect"])))
    open(out, "w", encoding="utf-16", newline="\r\n").write("\n".join(lines) + "\n\n")


def values(path):
    text = open(path, "rb").read().decode("utf-16").replace("\r", "")
    joined = text.replace("\\\n", "").replace("\n  ", "")
    out = []
    for line in joined.split("\n"):
        if not line.startswith('"'):
            continue
        name, data = line.split("=", 1)
        if data.startswith("hex"):
            kind, raw = data.split(":", 1)
            raw = raw.replace(" ", "")
        elif data.startswith("dword:"):
            kind, raw = "dword", hex_list(int(data[6:], 16).to_bytes(4, "little"))
        else:
            kind, raw = "sz", hex_list((json.loads(data) + "\0").encode("utf-16-le"))
        out.append("%s %s %s" % (name, kind, raw))
    print("\n".join(sorted(out)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], json.load(open(sys.argv[3])))
    elif len(sys.argv) == 3 and sys.argv[1] == "values":
        values(sys.argv[2])
    else:
        raise SystemExit(__doc__)
