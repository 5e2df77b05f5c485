"""What the page takes from its TrueType font: the family it is named by and
the cell it draws at a given size, read from the font's own tables (head,
hhea, hmtx, name), so that the font's file is the page's one setting."""
import struct


class FontError(Exception):
    pass


def _tables(data):
    if len(data) < 12:
        raise FontError("too short to be a TrueType font")
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        entry = data[12 + 16 * i:28 + 16 * i]
        if len(entry) < 16:
            raise FontError("its table directory is cut short")
        tag, _, offset, length = struct.unpack(">4sIII", entry)
        tables[tag.decode("latin-1")] = data[offset:offset + length]
    for needed in ("head", "hhea", "hmtx", "name"):
        if len(tables.get(needed, b"")) == 0:
            raise FontError(f"it has no {needed} table")
    return tables


def _family(name):
    _, count, storage = struct.unpack(">HHH", name[:6])
    found = {}
    for i in range(count):
        platform, encoding, _, name_id, length, offset = struct.unpack(">6H", name[6 + 12 * i:18 + 12 * i])
        raw = name[storage + offset:storage + offset + length]
        if platform == 3 and encoding in (0, 1):
            found.setdefault(name_id, raw.decode("utf-16-be"))
        elif platform == 1 and encoding == 0:
            found.setdefault(name_id, raw.decode("mac-roman"))
    # The typographic family where there is one, else the family.
    for name_id in (16, 1):
        if found.get(name_id):
            return found[name_id]
    raise FontError("its name table gives no family")


class Font:
    def __init__(self, path):
        with open(path, "rb") as f:
            tables = _tables(f.read())
        self.units_per_em = struct.unpack(">H", tables["head"][18:20])[0]
        ascender, descender = struct.unpack(">hh", tables["hhea"][4:8])
        self.height_units = ascender - descender
        metrics = struct.unpack(">H", tables["hhea"][34:36])[0]
        self.advances = {struct.unpack(">H", tables["hmtx"][4 * i:4 * i + 2])[0] for i in range(metrics)}
        self.family = _family(tables["name"])

    def cell(self, size_px):
        """The cell at a font size of size_px, in pixels, (width, height);
        width None when the glyphs are not all as wide."""
        scale = size_px / self.units_per_em
        width = next(iter(self.advances)) * scale if len(self.advances) == 1 else None
        return width, self.height_units * scale
