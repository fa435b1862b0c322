#!/usr/bin/env python3
"""Checks the resources of a Windows program file: its icon and its version information.

    check_resources.py <program.exe> <version> <LICENSE> <image.png>...

The first icon group is the one Explorer and the Start menu show: it must hold exactly the given PNG
images, byte for byte. The version information must give the product name Marlobe, the version in both
its numeric and its text form, a file description, and the copyright line of LICENSE, in a string table
whose language and code page the translation list names (Explorer shows only such a table).
Reads the PE file itself, so that it needs no tool of the MinGW tool chain.
"""
import struct
import sys

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
VFT_APP = 1


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = {0x10B: 96, 0x20B: 112}.get(magic)
        if directories is None:
            raise ValueError(f"unknown optional header 0x{magic:x}")
        count = struct.unpack_from("<I", data, optional + directories - 4)[0]
        self.resource_rva, self.resource_size = (0, 0)
        if count > 2:
            self.resource_rva, self.resource_size = struct.unpack_from("<II", data, optional + directories + 16)
        self.sections = []
        for i in range(sections):
            header = optional + optional_size + 40 * i
            virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", data, header + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address 0x{rva:x} lies in no section")

    def resources(self):
        """{type: {name: {language: bytes}}}; names and types are numbers or strings."""
        if not self.resource_rva:
            return {}
        base = self.offset(self.resource_rva)

        def directory(at, depth):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + at)
            entries = {}
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                if name & 0x80000000:
                    length = struct.unpack_from("<H", self.data, base + (name & 0x7FFFFFFF))[0]
                    start = base + (name & 0x7FFFFFFF) + 2
                    name = self.data[start : start + 2 * length].decode("utf-16-le")
                if target & 0x80000000:
                    if depth == 2:
                        raise ValueError("resource tree deeper than type, name and language")
                    entries[name] = directory(target & 0x7FFFFFFF, depth + 1)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(rva)
                    entries[name] = self.data[start : start + size]
            return entries

        return directory(0, 0)


def version_node(data, at=0):
    """One node of a VS_VERSIONINFO tree: (key, value, children) with a text value as a str."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while key_end < end and data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6 : key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    if kind == 1 and value_length == 0:
        # A block of text nodes: no value of its own.
        value = ""
        children_at = value_at
    elif kind == 1:
        # Compilers differ in whether they count the text in characters or bytes: it ends at its NUL.
        # A node with a text has no children.
        value_end = value_at
        while value_end < end and data[value_end : value_end + 2] != b"\0\0":
            value_end += 2
        value = data[value_at:value_end].decode("utf-16-le")
        children_at = end
    else:
        value = data[value_at : value_at + value_length]
        children_at = (value_at + value_length + 3) & ~3
    children = []
    while children_at < end:
        child = version_node(data, children_at)
        children.append(child[:3])
        children_at = (children_at + child[3] + 3) & ~3
    return key, value, children, length


def first(entries):
    """The first entry of a resource directory: the one Windows takes when no name or language is asked."""
    named = sorted(k for k in entries if isinstance(k, str))
    numbered = sorted(k for k in entries if isinstance(k, int))
    return entries[(named + numbered)[0]]


def check_icon(resources, pngs, problems):
    groups = resources.get(RT_GROUP_ICON, {})
    if not groups:
        problems.append("no icon group (RT_GROUP_ICON)")
        return
    group = first(first(groups))
    icons = resources.get(RT_ICON, {})
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    if (reserved, kind) != (0, 1):
        problems.append(f"the icon group's header is {reserved}, {kind}")
    stored = {}
    for i in range(count):
        width, height, _, _, _, _, size, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        image = first(icons[number]) if number in icons else None
        if image is None:
            problems.append(f"the icon group names image {number}, which is not there (RT_ICON)")
            continue
        if len(image) != size:
            problems.append(f"image {number} has {len(image)} bytes, the group says {size}")
        stored[width or 256] = (height or 256, image)
    for name in pngs:
        with open(name, "rb") as f:
            png = f.read()
        side = struct.unpack(">I", png[16:20])[0]
        if side not in stored:
            problems.append(f"no {side}x{side} image in the icon for {name}")
        elif stored[side] != (side, png):
            problems.append(f"the {side}x{side} image of the icon differs from {name}")
    if len(stored) != len(pngs):
        problems.append(f"the icon holds {len(stored)} images, {len(pngs)} expected")


def check_version(resources, version, copyright_line, problems):
    blocks = resources.get(RT_VERSION, {})
    if not blocks:
        problems.append("no version information (RT_VERSION)")
        return
    key, fixed, children, _ = version_node(first(first(blocks)))
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        problems.append(f"version information '{key}' without its fixed part")
        return
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    file_type = struct.unpack_from("<I", fixed, 36)[0]
    numbers = [int(n) for n in version.split(".")] + [0] * (4 - len(version.split(".")))
    wanted = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    if signature != 0xFEEF04BD:
        problems.append(f"the fixed version part has the signature 0x{signature:x}")
    if (file_ms, file_ls) != wanted or (product_ms, product_ls) != wanted:
        problems.append(f"numeric versions {file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}.{file_ls & 0xFFFF}"
                        f" and {product_ms >> 16}.{product_ms & 0xFFFF}.{product_ls >> 16}.{product_ls & 0xFFFF},"
                        f" {version} expected")
    if file_type != VFT_APP:
        problems.append(f"file type {file_type}, not an application")

    tables = {}
    translations = []
    for child_key, _, grandchildren in children:
        if child_key == "StringFileInfo":
            for table_key, _, strings in grandchildren:
                tables[table_key.upper()] = {k: v for k, v, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, value, _ in grandchildren:
                if var_key == "Translation":
                    for i in range(0, len(value) - 3, 4):
                        language, code_page = struct.unpack_from("<HH", value, i)
                        translations.append(f"{language:04X}{code_page:04X}")
    shown = [tables[t] for t in translations if t in tables]
    if not shown:
        problems.append(f"no string table {sorted(tables)} is named by the translations {translations}")
        return
    strings = shown[0]
    expected = {
        "ProductName": "Marlobe",
        "ProductVersion": version,
        "FileVersion": version,
        "LegalCopyright": copyright_line,
        "OriginalFilename": "Dravolt.exe",
    }
    for name, value in expected.items():
        if strings.get(name) != value:
            problems.append(f"{name} is {strings.get(name)!r}, {value!r} expected")
    if not strings.get("FileDescription"):
        problems.append("no FileDescription")


def main(argv):
    if len(argv) < 5:
        print(f"usage: {argv[0]} <program.exe> <version> <LICENSE> <image.png>...", file=sys.stderr)
        return 2
    exe, version, license_file, pngs = argv[1], argv[2], argv[3], argv[4:]
    with open(license_file, encoding="utf-8") as f:
        copyright_line = next((line.strip() for line in f if line.startswith("Copyright ")), None)
    if copyright_line is None:
        print(f"no copyright line in {license_file}", file=sys.stderr)
        return 2
    with open(exe, "rb") as f:
        resources = PeFile(f.read()).resources()
    problems = []
    check_icon(resources, pngs, problems)
    check_version(resources, version, copyright_line, problems)
    for problem in problems:
        print(f"FAIL: {exe}: {problem}")
    if problems:
        return 1
    print(f"PASS: {exe}: an icon of {len(pngs)} images, version {version}, {copyright_line!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
