#!/usr/bin/env python3
"""Builds the zip of the QGIS plug-in that QGIS's Plugin Manager installs ("Install from ZIP").

    plugins/qgis/build_zip.py [--version VERSION] OUT.zip

The zip holds the folder vadrel/ with the plug-in's files (no byte code, no hidden files), as
QGIS's plug-in repository expects: one top folder, named as the plug-in's Python package.
With --version, metadata.txt must give that version (the project's), else nothing is
written. The zip is the same bytes for the same files: its entries in name order, each
dated SOURCE_DATE_EPOCH (when set, else 1980-01-01), mode 0644 (folders 0755). It is written
beside OUT.zip and renamed when complete. Needs only Python's standard library.
"""

import argparse
import configparser
import os
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "vadrel"


def plugin_files(folder):
    """The plug-in's files below `folder`, as paths relative to it, in name order."""
    found = []
    for top, folders, files in os.walk(folder):
        folders[:] = sorted(f for f in folders if f != "__pycache__" and not f.startswith("."))
        for name in files:
            if name.startswith(".") or name.endswith((".pyc", ".pyo")):
                continue
            found.append(os.path.relpath(os.path.join(top, name), folder))
    return sorted(found)


def metadata_version(folder):
    parser = configparser.ConfigParser()
    with open(os.path.join(folder, "metadata.txt"), encoding="utf-8") as stream:
        parser.read_file(stream)
    return parser.get("general", "version")


def entry(name, mode):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))  # 1980-01-01, zip's first day
    info = zipfile.ZipInfo(name, time.gmtime(max(epoch, 315532800))[:6])
    info.external_attr = mode << 16
    info.create_system = 3  # Unix, so the modes are read
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def build(folder, out):
    scratch = out + ".part"
    try:
        with zipfile.ZipFile(scratch, "w") as archive:
            folders = set()
            for path in plugin_files(folder):
                parts = [PACKAGE] + path.split(os.sep)
                for depth in range(1, len(parts)):
                    name = "/".join(parts[:depth]) + "/"
                    if name not in folders:
                        folders.add(name)
                        archive.writestr(entry(name, 0o40755), b"")
                with open(os.path.join(folder, path), "rb") as stream:
                    archive.writestr(entry("/".join(parts), 0o100644), stream.read())
        os.replace(scratch, out)
    finally:
        if os.path.exists(scratch):
            os.remove(scratch)


def main():
    parser = argparse.ArgumentParser(description="Builds the zip of the QGIS plug-in.")
    parser.add_argument("--version", help="the version metadata.txt must give")
    parser.add_argument("out", help="the zip to write")
    arguments = parser.parse_args()
    folder = os.path.join(HERE, PACKAGE)
    version = metadata_version(folder)
    if arguments.version and version != arguments.version:
        sys.exit(f"{os.path.join(folder, 'metadata.txt')}: version {version}, "
                 f"the project's is {arguments.version}: set it there")
    build(folder, arguments.out)


if __name__ == "__main__":
    main()
