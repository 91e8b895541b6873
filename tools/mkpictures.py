#!/usr/bin/env python3
"""Turns the hand-drawn pictures under tools/pictures/ into the BMP files of
the transmitter's file system (data/filesystem/korax/).

A source file (*.pic) names its output and holds one picture, or a strip of
equally sized cells that are placed side by side, drawn as text:

    # comment
    output media/toggle0.bmp
    cell 8 11               (strips only: the size of every cell)

    = name of the picture or cell
    ..####..
    .#....#.

'#' is ink (lit on the display), '.' is paper.  The BMP files are 16-bit
5-6-5 bit-field bitmaps: ink is written black and paper white, which the
display's reader turns into lit and dark pixels.  Output depends only on the
sources, so running the generator again gives the same bytes.

    mkpictures.py                 write every picture
    mkpictures.py --check         only compare, exit 1 when a file differs
    mkpictures.py --preview DIR   also write each picture as a PBM into DIR
"""
import argparse
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE_DIR = ROOT / "tools" / "pictures"
OUTPUT_DIR = ROOT / "data" / "filesystem" / "korax"

INK = "#"
PAPER = "."
INK_PIXEL = 0x0000
PAPER_PIXEL = 0xFFFF
# BITMAPV4HEADER: its colour masks sit at file offsets 54..69, where the
# display's reader looks for them.
FILE_HEADER_SIZE = 14
INFO_HEADER_SIZE = 108
BI_BITFIELDS = 3
MASKS_565 = (0xF800, 0x07E0, 0x001F, 0x0000)
LCS_WINDOWS_COLOR_SPACE = 0x57696E20
PIXELS_PER_METRE = 2835


class SourceError(Exception):
    pass


def parse_source(path):
    """Returns (output path, cell size or None, [(name, rows)])."""
    output = None
    cell = None
    pictures = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.rstrip()
        where = f"{path.name}:{number}"
        if not line or line.startswith("#") and not set(line) <= {INK, PAPER}:
            continue
        if line.startswith("output "):
            output = line.split(None, 1)[1].strip()
        elif line.startswith("cell "):
            parts = line.split()
            if len(parts) != 3 or not all(p.isdigit() for p in parts[1:]):
                raise SourceError(f"{where}: cell needs a width and a height")
            cell = (int(parts[1]), int(parts[2]))
        elif line.startswith("="):
            pictures.append((line[1:].strip(), []))
        elif set(line) <= {INK, PAPER}:
            if not pictures:
                raise SourceError(f"{where}: picture rows before the first '='")
            pictures[-1][1].append(line)
        else:
            raise SourceError(f"{where}: cannot read {line!r}")
    if output is None:
        raise SourceError(f"{path.name}: no output line")
    if not pictures:
        raise SourceError(f"{path.name}: no picture")
    for name, rows in pictures:
        if not rows or len({len(r) for r in rows}) != 1:
            raise SourceError(f"{path.name}: picture '{name}' has rows of unequal length")
        if cell and (len(rows[0]), len(rows)) != cell:
            raise SourceError(f"{path.name}: cell '{name}' is {len(rows[0])} x {len(rows)}, "
                              f"not {cell[0]} x {cell[1]}")
    if cell is None and len(pictures) != 1:
        raise SourceError(f"{path.name}: several pictures need a cell line")
    return output, cell, pictures


def compose(pictures):
    """Places the pictures side by side; returns rows of booleans, True = ink."""
    height = len(pictures[0][1])
    return [[ch == INK for _, rows in pictures for ch in rows[y]] for y in range(height)]


def encode_bmp(image):
    height = len(image)
    width = len(image[0])
    row_bytes = (width * 2 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(image):  # BMP rows run bottom to top
        for ink in row:
            data += struct.pack("<H", INK_PIXEL if ink else PAPER_PIXEL)
        data += bytes(row_bytes - width * 2)
    offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", INFO_HEADER_SIZE, width, height, 1, 16, BI_BITFIELDS,
                       len(data), PIXELS_PER_METRE, PIXELS_PER_METRE, 0, 0)
    info += struct.pack("<4I", *MASKS_565)
    info += struct.pack("<I", LCS_WINDOWS_COLOR_SPACE)
    info += bytes(INFO_HEADER_SIZE - len(info))  # end points and gamma: unused
    return header + info + bytes(data)


def encode_pbm(image):
    lines = [f"P1\n{len(image[0])} {len(image)}"]
    lines += [" ".join("1" if ink else "0" for ink in row) for row in image]
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed files instead of writing them")
    parser.add_argument("--preview", metavar="DIR", help="also write PBM previews into DIR")
    args = parser.parse_args()

    differing = []
    for source in sorted(SOURCE_DIR.glob("*.pic")):
        try:
            output, _, pictures = parse_source(source)
        except SourceError as err:
            print(f"mkpictures: {err}", file=sys.stderr)
            return 2
        image = compose(pictures)
        bmp = encode_bmp(image)
        target = OUTPUT_DIR / output
        if args.check:
            if not target.exists() or target.read_bytes() != bmp:
                differing.append(output)
        else:
            target.parent.mkdir(parents=True, exist_ok=True)
            if not target.exists() or target.read_bytes() != bmp:
                target.write_bytes(bmp)
                print(f"wrote {output} ({len(image[0])} x {len(image)})")
        if args.preview:
            preview = pathlib.Path(args.preview) / (output.replace("/", "_")[:-4] + ".pbm")
            preview.parent.mkdir(parents=True, exist_ok=True)
            preview.write_bytes(encode_pbm(image))
    for output in differing:
        print(f"mkpictures: {output} differs from its source", file=sys.stderr)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
