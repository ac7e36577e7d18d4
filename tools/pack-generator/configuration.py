#!/usr/bin/python3
"""Writes the shipped configuration naming every language pack, from the packs' own configurations.

    python3 tools/pack-generator/configuration.py --out packs/configuration.xml packs/en-US packs/de-DE

Run it after (re)generating a pack. Relative paths in a configuration are relative to its own
folder, so the file's "directory" is "." and each file name gains the path from the output's
folder to its pack (`de-DE/de-DE-acoustic.bin`); the platform constraints come from the first
pack (the engine's limits are the same for all).
"""

import argparse
import os
import sys
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import escape, quoteattr

CHILDREN = ["keyphraseModel", "acousticModel", "znormPopulation", "fwBlob", "preDefinedKpdSensitivity",
            "userDefinedKpdSensitivity"]


def pack_configuration(folder):
    """The root and the language entry of the one XML file in a pack folder."""
    names = sorted(n for n in os.listdir(folder) if n.endswith(".xml"))
    if len(names) != 1:
        raise SystemExit(f"{folder}: expected one configuration XML, found {names}")
    root = ElementTree.parse(os.path.join(folder, names[0])).getroot()
    return root, root.find("language")


def merged(folders, out):
    base = os.path.dirname(os.path.abspath(out))
    first_root, _ = pack_configuration(folders[0])
    constraints = os.path.relpath(os.path.join(folders[0], os.path.basename(first_root.get("constraints"))), base)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- kwd's default configuration: every shipped language. Relative paths are relative to this",
             "     file's folder (kwd enters it before the adapter reads it); each language's files live in",
             "     the folder of its pack, named here as <tag>/<file>. -->",
             f'<KeywordDetectorConfiguration directory="." constraints={quoteattr(constraints)}>']
    for folder in folders:
        _, language = pack_configuration(folder)
        prefix = os.path.relpath(os.path.abspath(folder), base)
        lines.append(f'  <language id="{language.get("id")}" qualityThreshold="{language.get("qualityThreshold")}">')
        for tag in CHILDREN:
            lines.append(f"    <{tag}>{escape(prefix + '/' + language.find(tag).text)}</{tag}>")
        lines.append("  </language>")
    lines.append("</KeywordDetectorConfiguration>")
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default="packs/configuration.xml")
    p.add_argument("packs", nargs="+", help="pack folders, in the order the file lists them")
    a = p.parse_args()
    text = merged(a.packs, a.out)
    with open(a.out, "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
