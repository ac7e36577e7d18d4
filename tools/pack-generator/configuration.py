#!/usr/bin/python3
"""Writes the shipped configuration naming every language pack, from the packs' own configurations.

    python3 tools/pack-generator/configuration.py --out packs/configuration.xml packs/en-US packs/de-DE

Run it from the repository root after (re)generating a pack. The configuration's "directory" is
the packs' common parent (relative, as given), so each file name gains its pack folder; the
platform constraints come from the first pack (the engine's limits are the same for all).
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


def merged(folders):
    directory = os.path.dirname(os.path.normpath(folders[0])) or "."
    if any((os.path.dirname(os.path.normpath(f)) or ".") != directory for f in folders):
        raise SystemExit("the packs must share one parent folder")
    first_root, _ = pack_configuration(folders[0])
    constraints = os.path.join(directory, os.path.basename(os.path.normpath(folders[0])),
                               os.path.basename(first_root.get("constraints")))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f"<KeywordDetectorConfiguration directory={quoteattr(directory)} constraints={quoteattr(constraints)}>"]
    for folder in folders:
        _, language = pack_configuration(folder)
        prefix = os.path.basename(os.path.normpath(folder))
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
    text = merged(a.packs)
    with open(a.out, "w") as f:
        f.write(text)
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
