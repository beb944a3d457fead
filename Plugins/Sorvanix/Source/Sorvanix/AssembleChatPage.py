#!/usr/bin/env python3
"""Build step: assembles the chat page ui.html from its sources in Config/ChatPage.

The sources are split by concern: page.html (the markup, with @@STYLE@@ and @@SCRIPTS@@ where the
rest goes), style.css, the page's scripts in SCRIPT_ORDER (run as one strict-mode function so they
share their names and nothing else), and the pinned libraries of vendor/ with their licence texts.
Everything is inlined: the page fetches nothing at run time.
"""

import argparse
import os
import re
import sys

# The vendored libraries, in load order: (file, licence file, header naming the package and version).
VENDOR = [
    ("marked.umd.js", "marked.LICENSE.md", "marked 18.4.1 (npm), MIT licence"),
    ("purify.min.js", "dompurify.LICENSE", "dompurify 3.5.1 (npm), MPL-2.0 or Apache-2.0 licence"),
]
# The page's own scripts, in order: state and bridge callbacks, transcript, replay of stored
# conversations, composer and queue, dialogs.
SCRIPT_ORDER = ["state.js", "transcript.js", "replay.js", "composer.js", "dialogs.js"]

# Text that would end or re-open a script element early.
FORBIDDEN_IN_SCRIPT = re.compile(r"</script|<script|<!--\s*<script", re.IGNORECASE)


def read(path: str) -> str:
    with open(path, "r", encoding="utf-8") as handle:
        return handle.read()


def checked_script(name: str, text: str) -> str:
    if FORBIDDEN_IN_SCRIPT.search(text):
        raise ValueError("%s holds text that would end its script element" % name)
    # Source maps are not shipped.
    return re.sub(r"^//# sourceMappingURL=.*$", "", text, flags=re.MULTILINE)


def licence_comment(header: str, licence: str) -> str:
    if "*/" in licence:
        raise ValueError("licence text of %s would end its comment" % header)
    return "/*!\n * %s\n *\n%s\n */\n" % (header, "\n".join((" * " + line).rstrip() for line in licence.splitlines()))


def assemble(source_dir: str) -> str:
    page = read(os.path.join(source_dir, "page.html"))
    style = read(os.path.join(source_dir, "style.css"))
    if "</style" in style.lower():
        raise ValueError("style.css holds text that would end its style element")
    scripts = []
    for name, licence, header in VENDOR:
        body = checked_script(name, read(os.path.join(source_dir, "vendor", name)))
        scripts.append("<script>\n" + licence_comment(header, read(os.path.join(source_dir, "vendor", licence))) + body + "\n</script>")
    own = []
    for name in SCRIPT_ORDER:
        own.append("// ---- %s ----\n%s" % (name, checked_script(name, read(os.path.join(source_dir, name)))))
    scripts.append("<script>\n(function () {\n'use strict';\n" + "\n".join(own) + "\n})();\n</script>")
    if page.count("@@STYLE@@") != 1 or page.count("@@SCRIPTS@@") != 1:
        raise ValueError("page.html needs one @@STYLE@@ and one @@SCRIPTS@@")
    return page.replace("@@STYLE@@", style.rstrip("\n")).replace("@@SCRIPTS@@", "\n".join(scripts))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    text = assemble(args.source_dir)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
