#!/usr/bin/env python3
"""Prints each sanitizer report found in the given log files once, with how often it came.

The sanitizers write one log file per process (log_path). A report is keyed by what it says and
where, never by addresses or process ids, so the same fault met by many tests prints once. Exit
status 1 when there is any report, 0 otherwise.
"""
import re
import sys
from collections import OrderedDict

ERROR_START = re.compile(r"^(==\d+==ERROR: AddressSanitizer|WARNING: ThreadSanitizer)")
LEAK_START = re.compile(r"^(Direct|Indirect) leak of \d+ byte\(s\) in \d+ object\(s\) allocated from:")
UB_LINE = re.compile(r"runtime error:")
# A sanitizer that stops itself (cannot map its memory, fails an internal check) reports nothing else.
FATAL_LINE = re.compile(r"Sanitizer.*(CHECK failed|FATAL|fatal error)|^FATAL: .*Sanitizer")
FRAME = re.compile(r"^\s+#\d+ 0x[0-9a-f]+ in (.*)$")
# Frames of the allocator itself say nothing about who leaked.
RUNTIME_FRAME = re.compile(r"(operator new|malloc|calloc|realloc|__interceptor_)")


def frames_key(lines, count=4):
    names = []
    for line in lines:
        match = FRAME.match(line)
        if match and not RUNTIME_FRAME.search(match.group(1)):
            names.append(match.group(1))
        if len(names) == count:
            break
    return tuple(names)


def split_reports(text):
    """(key, report text) for each report in one log file."""
    lines = text.splitlines()
    index = 0
    while index < len(lines):
        line = lines[index]
        if LEAK_START.match(line):
            end = index + 1
            while end < len(lines) and lines[end].strip():
                end += 1
            block = lines[index:end]
            kind = line.split(" leak")[0]
            yield ("leak", kind) + frames_key(block[1:]), "\n".join(block)
            index = end
        elif ERROR_START.match(line) and "LeakSanitizer" not in line:
            end = index + 1
            while end < len(lines) and not lines[end].startswith("SUMMARY:"):
                end += 1
            block = lines[index:end + 1]
            summary = lines[end] if end < len(lines) else line
            yield ("error", re.sub(r"\(pid=\d+\)", "", summary)), "\n".join(block)
            index = end + 1
        elif UB_LINE.search(line):
            end = index + 1
            while end < len(lines) and FRAME.match(lines[end]):
                end += 1
            block = lines[index:end]
            yield ("ub", re.sub(r"0x[0-9a-f]+", "0x?", line.strip())), "\n".join(block)
            index = end
        elif FATAL_LINE.search(line):
            yield ("fatal", re.sub(r"(==\d+==|0x[0-9a-f]+|\(pid=\d+\))", "", line.strip())), line
            index += 1
        else:
            index += 1


def main(paths):
    reports = OrderedDict()
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as stream:
            for key, block in split_reports(stream.read()):
                if key in reports:
                    reports[key][1] += 1
                else:
                    reports[key] = [block, 1]
    for block, times in reports.values():
        print("-" * 100)
        print(f"[seen {times} time(s)]")
        print(block)
    if reports:
        print("-" * 100)
    print(f"{len(reports)} distinct sanitizer report(s) in {len(paths)} log file(s)")
    return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
