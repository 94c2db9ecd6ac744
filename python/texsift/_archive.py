"""Paper source archives read in memory: the members indexed, the main file
found as TeX would find it, and the members lent to the filter in place.

Work is bounded. A plain tar is never copied: its members are views of the
archive's bytes (of the file mapped into memory, for a path), and only the
ones the main-file search and the filter ask for are read. A compressed tar
can only be read in order, so its stream is decompressed once, to its end
marker, and every byte of it counts; of its members, the ones without a NUL
byte (TeX source, not figures) and every main-file candidate are kept, and
any other is decompressed again only when the filter asks for it. No member
larger than max_file_bytes is read, and past max_read_bytes reading stops.
"""

import bz2
import io
import lzma
import mmap
import os
import posixpath
import re
import tarfile
import zlib

_GZIP = b"\x1f\x8b"
_BZIP2 = b"BZh"
_XZ = b"\xfd7zXZ\x00"

# How many files deep the main-file search follows \input for \documentclass.
_PREAMBLE_DEPTH = 4

_BEGIN_DOCUMENT = re.compile(rb"\\begin\s*\{document\}")
_DOCUMENT_CLASS = re.compile(rb"\\document(?:class|style)(?![A-Za-z])")
# As the filter reads the name after \input, but for a comment sign, which
# ends the name as it ends the line for TeX.
_INPUT = re.compile(rb"\\input(?![A-Za-z])[ \t\n{}]*([^ \t\n{}%]+)")
# The start of a line up to a command that is not in a comment: no '%' on
# it but an escaped one, and the command's backslash not escaped either.
_CODE = re.compile(rb"(?:[^%\\\n]|\\.)*")


_MAGIC = {"gzip": _GZIP, "bzip2": _BZIP2, "xz": _XZ}


class _Over(Exception):
    """The decompressed stream passed the bytes it may give."""


class _Damaged(Exception):
    """The compressed stream does not decompress."""


def limit_message(limit, value, name, what="member"):
    if limit == "max_file_bytes":
        return f"{what} {name!r} holds more than max_file_bytes={value} bytes"
    if limit == "max_read_bytes":
        return f"reading {what} {name!r} passes max_read_bytes={value} bytes read"
    return f"the text of {what} {name!r} passes max_text_bytes={value} bytes"


class _Inflated:
    """The decompressed bytes of a gzip, bzip2 or xz stream (several
    streams one after another, as the tools write them, are one), read in
    order. Reading past `budget` bytes raises _Over; a stream that does not
    decompress, or that is cut short, raises _Damaged."""

    _CHUNK = 1 << 16

    def __init__(self, data, kind, budget):
        self._data = data
        self._kind = kind
        self._budget = budget
        self._at = 0             # the next compressed byte to decompress
        self._input = b""        # compressed bytes given and not yet used
        self.count = 0           # decompressed bytes given
        self._decompressor = self._new()

    def _new(self):
        if self._kind == "gzip":
            return zlib.decompressobj(16 + zlib.MAX_WBITS)
        if self._kind == "bzip2":
            return bz2.BZ2Decompressor()
        return lzma.LZMADecompressor()

    def _next_input(self):
        chunk = self._data[self._at:self._at + self._CHUNK]
        self._at += len(chunk)
        return bytes(chunk)

    def read(self, size=-1):
        if size is None or size < 0:
            size = self._budget - self.count + 1
        pieces = []
        while size > 0:
            piece = self._decompress(min(size, self._CHUNK))
            if not piece:
                break
            pieces.append(piece)
            size -= len(piece)
        return b"".join(pieces)

    def _decompress(self, size):
        """Up to `size` bytes; b"" at the end of the last stream."""
        while True:
            d = self._decompressor
            if d.eof:
                # Another stream may follow; zeros after the last are padding.
                magic = _MAGIC[self._kind]
                rest = d.unused_data.lstrip(b"\0")
                while not rest and self._at < len(self._data):
                    rest = self._next_input().lstrip(b"\0")
                if not rest:
                    return b""
                while len(rest) < len(magic) and self._at < len(self._data):
                    rest += self._next_input()
                if not rest.startswith(magic):
                    raise _Damaged(f"what follows a stream is not {self._kind} data")
                self._decompressor = self._new()
                self._input = rest
                continue
            # zlib keeps what it did not use in unconsumed_tail; bz2 and lzma
            # keep it inside and ask for more with needs_input.
            if not self._input and getattr(d, "needs_input", True):
                self._input = self._next_input()
                if not self._input and self._kind != "gzip":
                    raise _Damaged("the compressed stream ends before its end marker")
            try:
                out = d.decompress(self._input, size)
            except (OSError, EOFError, ValueError, zlib.error, lzma.LZMAError) as error:
                raise _Damaged(str(error)) from None
            self._input = d.unconsumed_tail if self._kind == "gzip" else b""
            if out:
                self.count += len(out)
                if self.count > self._budget:
                    raise _Over()
                return out
            if not self._input and self._at >= len(self._data) and not d.eof:
                raise _Damaged("the compressed stream ends before its end marker")


class _Header(tarfile.TarInfo):
    """A tar header that notes, on the TarFile, when the end marker (a block
    of zeros) is read: an archive without one was cut short."""

    @classmethod
    def fromtarfile(cls, tar):
        try:
            return super().fromtarfile(tar)
        except tarfile.EOFHeaderError:
            tar.texsift_end_marker = True
            raise


class _Member:
    """One name of the archive, as the last entry with it left it."""

    __slots__ = ("name", "regular", "size", "data", "facts", "ordinal")

    def __init__(self, name, regular, size, ordinal):
        self.name = name
        self.regular = regular
        self.size = size
        self.data = None      # its bytes at hand: a memoryview or bytes
        self.facts = None     # what the main-file search found in it
        self.ordinal = ordinal  # its entry's place in the archive


def _in_code(text, start, at):
    """Whether the command at `at` stands outside a comment."""
    line = max(text.rfind(b"\n", start, at) + 1, start)
    return _CODE.fullmatch(text, line, at) is not None


def _first_in_code(pattern, text, start, end):
    for match in pattern.finditer(text, start, end):
        if _in_code(text, start, match.start()):
            return match
    return None


def _facts(text, start, end):
    """What the main-file search needs of a member's bytes text[start:end]:
    whether \\begin{document} stands in it outside comments, whether
    \\documentclass (or \\documentstyle) comes before it, and the names that
    \\input takes before it (all of the member, when it has none)."""
    begin = _first_in_code(_BEGIN_DOCUMENT, text, start, end)
    head = begin.start() if begin else end
    has_class = _first_in_code(_DOCUMENT_CLASS, text, start, head) is not None
    inputs = tuple(os.fsdecode(m.group(1)) for m in _INPUT.finditer(text, start, head)
                   if _in_code(text, start, m.start()))
    return begin is not None, has_class, inputs


def _candidates(name):
    """The member names TeX tries for an \\input name, as the filter does:
    "ch1" is "ch1.tex", then "ch1"; "fig.pdf_t" is itself, then with .tex."""
    name = name.replace("\\", "/")
    if name.endswith(".tex"):
        return [name]
    base = posixpath.basename(name)
    if "." in base.lstrip("."):
        return [name, name + ".tex"]
    return [name + ".tex", name]


def main_order(name):
    """The tie-break among main files: fewest directories, then a .tex name,
    then the path."""
    return (name.count("/"), not name.endswith(".tex"), name)


class Paper:
    """An archive opened and indexed: its members by normal path, and how
    much reading that took. limits are max_file_bytes and max_read_bytes,
    None for none."""

    def __init__(self, archive, limits):
        self.max_file_bytes, self.max_read_bytes = limits
        self.read = 0            # bytes taken out of the archive so far
        self.truncated = False   # it ends without its end marker
        self.members = {}
        self.single = None       # a gzipped single file: its bytes
        self.single_name = None  # and its name, when known
        self._buffer, self.path = _open(archive)
        head = bytes(self._buffer[:6])
        self._kind = next((kind for kind, magic in _MAGIC.items() if head.startswith(magic)), None)
        if self._kind is None:
            self._index_plain()
        elif not self._index_compressed():
            if self._kind != "gzip":
                raise ValueError("the archive is neither a tar archive nor gzip data")
            self._read_single()

    def _budget(self):
        return float("inf") if self.max_read_bytes is None else self.max_read_bytes - self.read

    def fits(self, member):
        return self.max_file_bytes is None or member.size <= self.max_file_bytes

    def _over(self, limit, name):
        value = self.max_file_bytes if limit == "max_file_bytes" else self.max_read_bytes
        return ValueError(limit_message(limit, value, name))

    def _entries(self, tar):
        """The archive's entries in order, numbered, with the end marker
        noted. tar's own list of members is emptied as it goes, so that an
        archive of a million entries keeps only its index."""
        tar.texsift_end_marker = getattr(tar, "texsift_end_marker", False)
        info, tar.firstmember = tar.firstmember, None
        ordinal = 0
        while True:
            if info is None:
                info = tar.next()
                if info is None:
                    break
            tar.members.clear()
            yield ordinal, info
            ordinal += 1
            info = None
        self.truncated = not tar.texsift_end_marker

    def _add(self, ordinal, info):
        """The index entry of a regular file that the search may read, or
        None. A name that climbs out of the archive is left out; an absolute
        one is taken as relative to it; the last entry of a name is the one
        unpacking would leave, and only a regular file is served."""
        name = posixpath.normpath(info.name.lstrip("/"))
        if name == ".." or name.startswith("../"):
            return None
        member = _Member(name, info.isreg(), info.size, ordinal)
        self.members[name] = member
        if not member.regular or not self.fits(member):
            return None
        return member

    def _index_plain(self):
        buffer = self._buffer
        file = buffer if isinstance(buffer, mmap.mmap) else io.BytesIO(buffer)
        try:
            tar = tarfile.open(fileobj=file, mode="r:", tarinfo=_Header)
        except (tarfile.ReadError, EOFError):
            raise ValueError("the archive is neither a tar archive nor gzip data") from None
        view = memoryview(buffer)
        try:
            with tar:
                for ordinal, info in self._entries(tar):
                    member = self._add(ordinal, info)
                    if member is None:
                        continue
                    if member.size > self._budget():
                        raise self._over("max_read_bytes", member.name)
                    self.read += member.size
                    if info.sparse is not None:  # its bytes are not in one piece
                        member.data = tar.extractfile(info).read()
                        member.facts = _facts(member.data, 0, member.size)
                    else:
                        start = info.offset_data
                        member.data = view[start:start + member.size]
                        member.facts = _facts(buffer, start, start + member.size)
        except (tarfile.TarError, EOFError) as error:
            raise ValueError(f"the tar archive is damaged: {error}") from None

    def _stream(self):
        """The tar of a compressed archive, read in order, and the bytes it
        may take. tar reads ahead of its members by a record, which counts
        only where the archive's end does not come first."""
        budget = self._budget()
        inflated = _Inflated(self._buffer, self._kind, budget + 2 * tarfile.RECORDSIZE)
        tar = tarfile.open(fileobj=inflated, mode="r|", tarinfo=_Header)
        return tar, budget

    def _index_compressed(self):
        """Reads a compressed tar through, to its end marker; False when the
        stream holds no tar (for gzip, a single file then)."""
        last = None
        try:
            try:
                tar, budget = self._stream()
            except tarfile.ReadError:
                return False
            with tar:
                for ordinal, info in self._entries(tar):
                    last = info.name
                    if info.offset_data + info.size > budget:
                        raise self._over("max_read_bytes", info.name)
                    member = self._add(ordinal, info)
                    if member is None:
                        continue  # passed over, and counted
                    data = tar.extractfile(info).read() if member.size else b""
                    member.facts = _facts(data, 0, len(data))
                    if b"\0" not in data or member.facts[0]:
                        member.data = data
                self.read += tar.offset
        except _Over:
            where = f"after {last!r}" if last else "at its start"
            raise ValueError(f"reading the archive {where} passes max_read_bytes="
                             f"{self.max_read_bytes} bytes read") from None
        except _Damaged as error:
            raise ValueError(f"the {self._kind} data is damaged: {error}") from None
        except (tarfile.TarError, EOFError) as error:
            raise ValueError(f"the tar archive is damaged: {error}") from None
        return True

    def _read_single(self):
        """A gzipped single file: the main file itself."""
        name = _gzip_name(self._buffer)
        if name is None and self.path is not None:
            base = os.path.basename(self.path)
            name = base[:-3] if base.endswith(".gz") else base
        self.single_name = name
        budget = self._budget()
        if self.max_file_bytes is not None:
            budget = min(budget, self.max_file_bytes)
        stream = _Inflated(self._buffer, "gzip", budget)
        try:
            self.single = stream.read()
        except _Over:
            over = self.max_file_bytes is not None and stream.count > self.max_file_bytes
            raise self._over("max_file_bytes" if over else "max_read_bytes", name) from None
        except _Damaged as error:
            raise ValueError(f"the gzip data is damaged: {error}") from None
        self.read += len(self.single)

    def _fetch(self, member):
        """The bytes of a member of a compressed tar that were not kept,
        decompressed again; every byte of the way counts."""
        tar, budget = self._stream()
        with tar:
            for ordinal, info in self._entries(tar):
                if info.offset_data + info.size > budget:
                    raise self._over("max_read_bytes", member.name)
                if ordinal == member.ordinal:
                    member.data = tar.extractfile(info).read()
                    self.read += info.offset_data + info.size
                    return member.data
        raise AssertionError(f"{member.name} is no longer in the archive")

    def bytes_of(self, member):
        """The member's bytes, for the filter."""
        if not self.fits(member):
            raise self._over("max_file_bytes", member.name)
        if member.data is None:
            try:
                return self._fetch(member)
            except _Over:
                raise self._over("max_read_bytes", member.name) from None
        return member.data

    # -- the main file -----------------------------------------------------------

    def resolve(self, name, directory):
        """The regular member an \\input name gives, read from `directory`."""
        if name.startswith("/"):
            return None
        for candidate in _candidates(name):
            member = self.members.get(posixpath.normpath(posixpath.join(directory, candidate)))
            if member is not None and member.regular:
                return member
        return None

    def _has_class(self, member):
        """Whether \\documentclass stands in the member's preamble, or in the
        files its preamble inputs (a few levels deep), their names resolved
        from its directory, as TeX run there would resolve them."""
        directory = posixpath.dirname(member.name)
        seen = {member.name}
        todo = [(member, 0)]
        while todo:
            current, depth = todo.pop()
            if current.facts is None:
                continue
            _, has_class, inputs = current.facts
            if has_class:
                return True
            if depth == _PREAMBLE_DEPTH:
                continue
            for name in inputs:
                found = self.resolve(name, directory)
                if found is not None and found.name not in seen:
                    seen.add(found.name)
                    todo.append((found, depth + 1))
        return False

    def main_file(self, main):
        """The member named by main=, else the best candidate."""
        if main is not None:
            member = self.members.get(posixpath.normpath(main))
            if member is None or not member.regular:
                raise ValueError(f"main={main!r}: no such file in the archive")
            return member
        candidates = [m.name for m in self.members.values()
                      if m.facts is not None and m.facts[0] and self._has_class(m)]
        if candidates:
            return self.members[min(candidates, key=main_order)]
        message = ("no main file in the archive: no member has \\begin{document} and "
                   "\\documentclass (or \\documentstyle) before it, in it or in a file it "
                   "inputs; name one with main=")
        unread = sorted(m.name for m in self.members.values() if m.regular and not self.fits(m))
        if unread:
            names = ", ".join(map(repr, unread[:3])) + (", ..." if len(unread) > 3 else "")
            message += f" (not read, larger than max_file_bytes={self.max_file_bytes}: {names})"
        raise ValueError(message)

    def served(self, main):
        """What the filter is given of the members, by their paths from the
        main file's directory: a mapping of those at hand (views of the
        archive, or the bytes kept), and the ones a lender serves when asked
        (a member too large, or one of a compressed tar not kept)."""
        directory = posixpath.dirname(main.name)
        files = {}
        lent = {}
        for m in self.members.values():
            if not m.regular:
                continue
            relative = posixpath.relpath(m.name, directory) if directory else m.name
            if m.data is not None and self.fits(m):
                files[os.fsencode(relative)] = m.data
            else:
                lent[relative] = m
        return files, lent


def _open(archive):
    """The archive's bytes (bytes, or the file mapped into memory) and its
    path, None for bytes."""
    if isinstance(archive, bytes):
        return archive, None
    if isinstance(archive, (bytearray, memoryview)):
        return bytes(archive), None
    if isinstance(archive, (str, os.PathLike)):
        with open(archive, "rb") as f:
            try:
                buffer = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
            except (ValueError, OSError):  # empty, or not a regular file
                buffer = f.read()
        return buffer, os.fspath(archive)
    raise TypeError(
        f"the archive must be a path or the archive's bytes, not {type(archive).__name__}"
    )


def _gzip_name(data):
    """The original file name a gzip header records, or None."""
    head = bytes(data[:10])
    if len(head) < 10 or head[3] & 0x08 == 0:
        return None
    pos = 10
    if head[3] & 0x04:  # extra field first
        if len(data) < 12:
            return None
        pos = 12 + int.from_bytes(bytes(data[10:12]), "little")
    end = data.find(b"\0", pos)
    if end < 0:
        return None
    name = os.fsdecode(bytes(data[pos:end]))
    return posixpath.basename(name.replace("\\", "/")) or None


