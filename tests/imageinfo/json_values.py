#!/usr/bin/env python3
"""Reads a JSON file that must hold one object, strictly (UTF-8, no control
characters unescaped, no duplicate keys, nothing behind the object), and
prints one line per key in document order: the key, a TAB and the value:

  int:N          an integer
  num:DIGITS     a number with a fraction, its digits exactly as written
  str:TEXT       a string; code points outside printable ASCII, and the
                 backslash, shown as \\u{hex}
  list:V,V,...   an array of such values
  null           null
"""
import json
import sys


class Digits(str):
    pass


def show(v):
    if isinstance(v, Digits):
        return "num:" + v
    if v is None:
        return "null"
    if isinstance(v, bool):
        raise SystemExit("unexpected literal %r" % (v,))
    if isinstance(v, int):
        return "int:%d" % v
    if isinstance(v, str):
        return "str:" + "".join(c if " " <= c <= "~" and c != "\\" else "\\u{%x}" % ord(c) for c in v)
    if isinstance(v, list):
        return "list:" + ",".join(show(x) for x in v)
    raise SystemExit("unexpected value %r" % (v,))


def pairs(items):
    keys = [k for k, _ in items]
    if len(set(keys)) != len(keys):
        raise SystemExit("duplicate key")
    return items


with open(sys.argv[1], "rb") as f:
    text = f.read().decode("utf-8")
doc = json.loads(text, parse_float=Digits, object_pairs_hook=pairs)
if not isinstance(doc, list):
    raise SystemExit("not an object")
for key, value in doc:
    print(show(key)[4:] + "\t" + show(value))
