"""Packs and configurations as the adapter reads them.

The adapter takes a configuration's relative paths (its "directory" and "constraints"
attributes) against the current folder; kwd enters the configuration's folder first. A library
must not change the folder of the process it lives in, so the adapter is handed a copy whose two
paths are made absolute, while it loads; the copy is gone once the adapter has read it.
"""

import contextlib
import os
import re
import tempfile
import xml.etree.ElementTree as ElementTree

from . import _kovra

PACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "packs")
DEFAULT_CONFIGURATION = "configuration.xml"
US_ENGLISH = 1033


def configuration_of(pack):
    """The configuration file of a pack: a shipped pack's name ("en-US"), a pack folder, or a file."""
    if pack is None:
        return os.path.join(PACKS, DEFAULT_CONFIGURATION)
    pack = os.fspath(pack)
    if os.path.isfile(pack):
        return os.path.abspath(pack)
    is_path = os.sep in pack or os.path.isdir(pack)
    folder = os.path.abspath(pack) if is_path else os.path.join(PACKS, pack)
    name = os.path.basename(os.path.normpath(folder))
    for candidate in (os.path.join(folder, name + ".xml"), os.path.join(folder, DEFAULT_CONFIGURATION)):
        if os.path.isfile(candidate):
            return candidate
    shipped = ", ".join(sorted(entry for entry in os.listdir(PACKS) if os.path.isdir(os.path.join(PACKS, entry))))
    raise ValueError(f"no pack '{pack}': {folder} holds no {name}.xml or {DEFAULT_CONFIGURATION} "
                     f"(shipped packs: {shipped})")


def languages_of(configuration):
    """The language identifiers a configuration names, in ascending order; empty when unreadable."""
    try:
        root = ElementTree.parse(configuration).getroot()
    except (ElementTree.ParseError, OSError):
        return []
    found = set()
    for entry in root.iter("language"):
        try:
            found.add(int(entry.get("id", "")))
        except ValueError:
            pass
    return sorted(found)


def choose_language(configuration, language):
    """The language asked for, else US English when configured, else the lowest configured one."""
    if language is not None:
        return int(language)
    configured = languages_of(configuration)
    if not configured or US_ENGLISH in configured:
        return US_ENGLISH
    return configured[0]


def _absolute(text, folder):
    return text if os.path.isabs(text) else os.path.normpath(os.path.join(folder, text))


@contextlib.contextmanager
def loadable(configuration):
    """A path the adapter can load from any folder: the file itself, or a resolved copy."""
    configuration = os.path.abspath(configuration)
    try:
        with open(configuration, "rb") as file:
            text = file.read().decode("utf-8")
        root = ElementTree.fromstring(text)
    except (OSError, UnicodeDecodeError, ElementTree.ParseError):
        # Not ours to judge: the adapter reports what it cannot load.
        yield configuration
        return
    folder = os.path.dirname(configuration)
    resolved = text
    for attribute in ("directory", "constraints"):
        value = root.get(attribute)
        if value is None or os.path.isabs(value):
            continue
        pattern = re.compile(r"(<%s\b[^>]*?\b%s\s*=\s*)([\"'])(.*?)\2" % (re.escape(root.tag), attribute), re.S)
        resolved = pattern.sub(lambda match: match.group(1) + match.group(2) +
                               _escape(_absolute(value, folder)) + match.group(2), resolved, count=1)
    if resolved == text:
        yield configuration
        return
    with tempfile.TemporaryDirectory(prefix="kovra-wov-") as scratch:
        copy = os.path.join(scratch, os.path.basename(configuration))
        with open(copy, "w", encoding="utf-8") as file:
            file.write(resolved)
        try:
            yield copy
        except _kovra.Error as error:
            # Messages name the configuration the caller gave, not the copy.
            error.args = tuple(str(argument).replace(copy, configuration) for argument in error.args)
            raise


def _escape(path):
    return path.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;").replace("'", "&apos;")
