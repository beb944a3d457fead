#!/usr/bin/env python3
"""Build step: turns the plugin's Config text assets into a C++ source for the module.

Each asset is stored scrambled (byte i XOR table[(name hash + i) % 64]) under the FNV-1a hash of
its file name, so the texts do not show as plain strings in the binary. Assets missing from the
folder are left out; --no-payload writes a table without any asset. The chat page ui.html is
assembled from the folder ChatPage when the Config folder has one (AssembleChatPage.py).
"""

import argparse
import os
import sys

from AssembleChatPage import assemble

# The assets the module carries, in table order.
ASSET_NAMES = [
    "system_prompt.txt",
    "system_prompt_errors.txt",
    "system_prompt_tips.txt",
    "compact_prompt.txt",
    "tools_core.json",
    "tools_extended.json",
    "tools_project.json",
    "tools_material.json",
    "tools_widget.json",
    "tools_discovery.json",
    "ui.html",
]


def fnv1a32(data: bytes) -> int:
    value = 2166136261
    for byte in data:
        value ^= byte
        value = (value * 16777619) & 0xFFFFFFFF
    return value


def scramble_table() -> list:
    # Fixed xorshift sequence: the same 64 bytes in every build, so old and new binaries agree.
    state = 0x5A0C71E3
    table = []
    for _ in range(64):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        table.append(state & 0xFF)
    return table


def byte_rows(data: bytes, indent: str) -> str:
    rows = []
    for start in range(0, len(data), 24):
        rows.append(indent + ", ".join("0x%02x" % b for b in data[start:start + 24]) + ",")
    return "\n".join(rows)


def read_asset(config_dir: str, name: str):
    """The asset's bytes, or None when the folder has none."""
    page_sources = os.path.join(config_dir, "ChatPage")
    if name == "ui.html" and os.path.isdir(page_sources):
        return assemble(page_sources).encode("utf-8")
    path = os.path.join(config_dir, name)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as handle:
        return handle.read()


def generate(config_dir: str, with_payload: bool) -> str:
    table = scramble_table()
    out = [
        "// Generated at build time by EmbedConfig.py; edit the files of the Config folder instead.",
        '#include "Shell/SorvanixEmbeddedConfig.h"',
        "",
        "namespace EmbeddedConfigPayload",
        "{",
        "\tconst bool bIsEmbedded = %s;" % ("true" if with_payload else "false"),
        "\tconst uint8 ScrambleTable[64] = {",
        byte_rows(bytes(table), "\t\t"),
        "\t};",
    ]
    entries = []
    if with_payload:
        for index, name in enumerate(ASSET_NAMES):
            plain = read_asset(config_dir, name)
            if plain is None:
                continue
            name_hash = fnv1a32(name.encode("utf-8"))
            stored = bytes(b ^ table[(name_hash + i) % 64] for i, b in enumerate(plain))
            symbol = "nullptr"
            if stored:
                symbol = "Asset%d" % index
                out.append("\tstatic const uint8 %s[] = {" % symbol)
                out.append(byte_rows(stored, "\t\t"))
                out.append("\t};")
            entries.append("\t\t{0x%08xu, %s, %d}," % (name_hash, symbol, len(stored)))
    if entries:
        out.append("\tstatic const FEmbeddedAsset AssetTable[] = {")
        out.extend(entries)
        out.append("\t};")
        out.append("\tconst FEmbeddedAsset* const Assets = AssetTable;")
    else:
        out.append("\tconst FEmbeddedAsset* const Assets = nullptr;")
    out.append("\tconst int32 NumAssets = %d;" % len(entries))
    out.append("}")
    return "\n".join(out) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--config-dir", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--no-payload", action="store_true")
    args = parser.parse_args()

    text = generate(args.config_dir, not args.no_payload)
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as handle:
        handle.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
