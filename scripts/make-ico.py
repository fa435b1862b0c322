#!/usr/bin/env python3
"""Packs square PNG images into one Windows icon file (.ico), each image stored as it is.

    scripts/make-ico.py <out.ico> <image.png>...

The Windows build makes Dravolt.exe's icon this way from desktop/icons, so the icon of the file and the
icon of its windows are the same pixels. Windows Vista and later read PNG images in an icon at every
size, which saves decoding them into bitmaps here.
"""
import os
import struct
import sys
import tempfile

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The IHDR chunk comes first: length, type, then width and height as big-endian 32-bit numbers.
    if not data.startswith(PNG_SIGNATURE) or data[12:16] != b"IHDR":
        raise ValueError(f"{name}: not a PNG image")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        raise ValueError(f"{name}: {width}x{height}; an icon image is square and at most 256 pixels")
    return width


def ico_bytes(images):
    """images: (size, PNG bytes) pairs; returns the icon file's bytes, smallest image first."""
    images = sorted(images)
    sizes = [size for size, _ in images]
    if len(set(sizes)) != len(sizes):
        raise ValueError(f"two images of one size among {sizes}")
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        # Width and height 0 stand for 256; no palette, one plane, 32 bits per pixel.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in images)


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} <out.ico> <image.png>...", file=sys.stderr)
        return 2
    out = argv[1]
    images = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    ico = ico_bytes(images)
    # Replaced in one step, so that an interrupted build leaves no half icon for windres to read.
    folder = os.path.dirname(os.path.abspath(out))
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".ico-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(ico)
        os.replace(temp, out)
    except BaseException:
        os.unlink(temp)
        raise
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, ValueError) as e:
        print(f"make-ico.py: {e}", file=sys.stderr)
        sys.exit(1)
