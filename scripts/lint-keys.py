#!/usr/bin/env python3
"""Prints, for each source file given, a line "KEY FILE": the key of
clang-tidy's verdict on that unit. The verdict depends only on clang-tidy
itself, its configuration, and the unit as the compiler sees it, so the key
hashes those: clang-tidy's version, .clang-tidy, the compile command and the
preprocessed text with its comments (NOLINT lives in them), with the
checkout's folder written as "." so that a clone elsewhere has the same keys.
A unit that cannot be preprocessed gets no key ("-"), and is always checked.

Usage: scripts/lint-keys.py TOP BUILD_DIR TIDY_VERSION_TEXT FILE...
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def preprocess_command(entry):
    """The unit's compile command, made to write its preprocessed text, comments kept."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    command = [args[0]]
    skip = False
    for argument in args[1:]:
        if skip:
            skip = False
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif argument in ("-c", "-MD", "-MMD"):
            pass
        else:
            command.append(argument)
    return command + ["-E", "-C", "-o", "-"]


def main():
    top, build_dir, tidy_version = sys.argv[1:4]
    files = sys.argv[4:]
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as database:
        entries = {os.path.realpath(entry["file"]): entry for entry in json.load(database)}
    with open(os.path.join(top, ".clang-tidy"), "rb") as config_file:
        config = config_file.read()
    top_bytes = os.path.realpath(top).encode()

    def key(name):
        entry = entries.get(os.path.realpath(os.path.join(top, name)))
        if entry is None:
            return "-"
        command = preprocess_command(entry)
        done = subprocess.run(command, cwd=entry["directory"], capture_output=True, check=False)
        if done.returncode != 0:
            return "-"
        digest = hashlib.sha256()
        for part in (tidy_version.encode(), config, " ".join(command).encode(), done.stdout):
            digest.update(part.replace(top_bytes, b"."))
            digest.update(b"\0")
        return digest.hexdigest()

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, value in zip(files, pool.map(key, files)):
            print(value, name)


if __name__ == "__main__":
    main()
