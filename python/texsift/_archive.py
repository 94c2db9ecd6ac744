"""Paper source archives read in memory: the members indexed, the main file
found as TeX would find it, and the members lent to the filter in place.

Work is bounded. A plain tar is never copied: its members are views of the
archive's bytes (of the file mapped into memory, for a path), and only the
ones the main-file search and the filter ask for are read. A compressed tar
can only be read in order, so its stream is decompressed once, to its end
marker, and every byte of it counts; of its members, the ones without a NUL
byte (TeX source, not figures) and every main-file candidate are kept, each
read into one buffer of its size, and any other is decompressed again only
when the filter asks for it. A sparse member is expanded only when the
filter asks for it, and counted first. Indexing reads each byte of a member
once for each of the three commands the search looks for; the search
resolves a member's \\input names once for each directory it reads them
from, and counts that as read. No member larger than max_file_bytes is
read, and past max_read_bytes reading stops.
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
# The bytes that resolving a member's \input names from a directory counts
# as read, beside the paths it looks up: a tar block.
_RESOLVED = 512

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

    def read_all(self):
        """All that is left, gathered in one growing buffer (a bytearray)."""
        data = bytearray()
        while True:
            piece = self._decompress(self._CHUNK)
            if not piece:
                return data
            data += piece

    def drain(self):
        """Reads the rest of the last stream, and so checks its end; what
        follows the tar past the bytes allowed is not read."""
        try:
            while self._decompress(self._CHUNK):
                pass
        except _Over:
            pass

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

    __slots__ = ("name", "regular", "size", "data", "facts", "ordinal", "sparse")

    def __init__(self, name, regular, size, ordinal):
        self.name = name
        self.regular = regular
        self.size = size
        self.data = None      # its bytes at hand: a memoryview, bytes or a bytearray
        self.facts = None     # what the main-file search found in it
        self.ordinal = ordinal  # its entry's place in the archive
        self.sparse = None    # a sparse member's pieces: (offset of its data, map)


# Members are read out of a compressed stream this much at a time, into a
# buffer of their size: never held twice.
_PIECE = 1 << 20


def _read_whole(stream, offset, size):
    """The `size` bytes at `offset` of a tar's stream, read piece by piece
    into one buffer: a bytearray, or b"" for none."""
    if size == 0:
        return b""
    data = bytearray(size)
    stream.seek(offset)
    at = 0
    while at < size:
        piece = stream.read(min(_PIECE, size - at))
        if not piece:
            raise tarfile.ReadError("unexpected end of data")
        data[at:at + len(piece)] = piece
        at += len(piece)
    return data


def _sparse_pieces(size, sparse, offset):
    """A sparse member's bytes as tarfile reads them, in order: (length,
    archive offset of the data, or None for a hole of zeros). The map is
    walked as tarfile walks it, a stretch at a time, whatever its order."""
    pieces = []
    last = 0
    stored = offset
    for at, length in sparse:
        if at > last:
            pieces.append((last, at, None))
        pieces.append((at, at + length, stored))
        stored += length
        last = at + length
    if last < size:
        pieces.append((last, size, None))
    position, index = 0, 0
    while position < size:
        for _ in range(len(pieces)):
            start, stop, stored = pieces[index]
            if start <= position < stop:
                break
            index = index + 1 if index + 1 < len(pieces) else 0
        else:
            raise tarfile.ReadError("the sparse map leaves a gap")
        length = min(size - position, stop - position)
        yield length, None if stored is None else stored + position - start
        position += length


def _sparse_facts(pieces):
    """The facts of a sparse member from its pieces (bytes, or None for a
    hole): a hole reads as one NUL byte, whatever its length. A NUL byte is
    no part of a command and no whitespace, so the facts are those of the
    member as unpacked, but that an \\input name running into a hole has
    one NUL byte where the hole has many (and names with NUL bytes name no
    member but one whose name holds the same NUL bytes)."""
    text = b"".join(b"\0" if piece is None else piece for piece in pieces)
    return _facts(text, 0, len(text))


class _Lines:
    """Tells, for commands met in order, whether each stands outside a
    comment, as _CODE read from the start of its line (and not before
    `start`) tells; each byte is looked at once, however long the line."""

    __slots__ = ("text", "seen", "at", "comment")

    def __init__(self, text, start):
        self.text = text
        self.seen = start      # newlines are looked for from here on
        self.at = start        # a point of the current line that _CODE reaches
        self.comment = False   # a comment has started on the current line

    def code(self, at):
        text = self.text
        newline = text.rfind(b"\n", self.seen, at)
        self.seen = at
        if newline >= 0:
            self.at = newline + 1
            self.comment = False
        elif self.comment:
            return False
        end = _CODE.match(text, self.at, at).end()
        if end == at:
            self.at = at
            return True
        if text[end] == 0x25:  # '%': the rest of the line is a comment
            self.comment = True
        else:                  # the backslash just before `at` escapes its command
            self.at = end
        return False


def _first_in_code(pattern, text, start, end):
    lines = _Lines(text, start)
    for match in pattern.finditer(text, start, end):
        if lines.code(match.start()):
            return match
    return None


# The facts of a member with none of the three commands (an empty one, say):
# one tuple for all of them.
_NO_FACTS = (False, False, "")


def _facts(text, start, end):
    """What the main-file search needs of a member's bytes text[start:end]:
    whether \\begin{document} stands in it outside comments, whether
    \\documentclass (or \\documentstyle) comes before it, and the names that
    \\input takes before it (all of the member, when it has none), each once,
    in a str one a line. One pass over the bytes for each command."""
    if start == end:
        return _NO_FACTS
    begin = _first_in_code(_BEGIN_DOCUMENT, text, start, end)
    head = begin.start() if begin else end
    has_class = _first_in_code(_DOCUMENT_CLASS, text, start, head) is not None
    lines = _Lines(text, start)
    names = dict.fromkeys(m.group(1) for m in _INPUT.finditer(text, start, head)
                          if lines.code(m.start()))
    if not (begin or has_class or names):
        return _NO_FACTS
    return begin is not None, has_class, "\n".join(map(os.fsdecode, names))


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
        self._paths = {}         # the main-file search's paths of a member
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
                    if info.sparse is not None:
                        # Its bytes are not in one piece: expanded only when
                        # asked for, and counted then again.
                        member.sparse = (info.offset_data, info.sparse)
                        member.facts = _sparse_facts(self._plain_pieces(member))
                    else:
                        start = info.offset_data
                        member.data = view[start:start + member.size]
                        member.facts = _facts(buffer, start, start + member.size)
        except (tarfile.TarError, EOFError) as error:
            raise ValueError(f"the tar archive is damaged: {error}") from None

    def _plain_pieces(self, member):
        """The pieces of a sparse member of a plain tar: views of the
        archive, and None for each hole."""
        offset, sparse = member.sparse
        view = memoryview(self._buffer)
        for length, at in _sparse_pieces(member.size, sparse, offset):
            if at is None:
                yield None
            elif at + length > len(view):
                raise tarfile.ReadError("unexpected end of data")
            else:
                yield view[at:at + length]

    def _expand(self, member):
        """A sparse member of a plain tar, its holes filled with zeros."""
        data = bytearray(member.size)
        at = 0
        offset, sparse = member.sparse
        for length, stored in _sparse_pieces(member.size, sparse, offset):
            if stored is not None:
                if stored + length > len(self._buffer):
                    raise tarfile.ReadError("unexpected end of data")
                data[at:at + length] = memoryview(self._buffer)[stored:stored + length]
            at += length
        return data

    def _stream(self):
        """The tar of a compressed archive, read in order, and the bytes it
        may take. tar reads ahead of its members by a record, which counts
        only where the archive's end does not come first."""
        budget = self._budget()
        inflated = _Inflated(self._buffer, self._kind, budget + 2 * tarfile.RECORDSIZE)
        tar = tarfile.open(fileobj=inflated, mode="r|", tarinfo=_Header)
        tar.texsift_inflated = inflated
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
                    if info.sparse is not None:
                        # Its holes are not expanded: it is read again when asked for.
                        member.sparse = (info.offset_data, info.sparse)
                        member.facts = _sparse_facts(p for _, p in _stream_pieces(tar, info))
                        continue
                    data = _read_whole(tar.fileobj, info.offset_data, member.size)
                    member.facts = _facts(data, 0, len(data))
                    if b"\0" not in data or member.facts[0]:
                        member.data = data
                    del data
                self.read += tar.offset
                # The stream is read to its end, where its check lies (a
                # gzip stream's CRC): damage in a member's bytes that still
                # decompresses is found there, not taken for text.
                tar.texsift_inflated.drain()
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
            self.single = stream.read_all()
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
                    if info.sparse is None:
                        member.data = _read_whole(tar.fileobj, info.offset_data, info.size)
                    else:
                        member.data = bytearray(info.size)
                        at = 0
                        for length, piece in _stream_pieces(tar, info):
                            if piece is not None:
                                member.data[at:at + length] = piece
                            at += length
                    self.read += info.offset_data + info.size
                    return member.data
        raise AssertionError(f"{member.name} is no longer in the archive")

    def bytes_of(self, member):
        """The member's bytes, for the filter."""
        if not self.fits(member):
            raise self._over("max_file_bytes", member.name)
        if member.data is None:
            if self._kind is None and member.sparse is not None:
                # A sparse member of a plain tar: counted, then expanded.
                self.spend(member.size, member.name)
                try:
                    member.data = self._expand(member)
                except tarfile.TarError as error:
                    raise ValueError(f"the tar archive is damaged: {error}") from None
                return member.data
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

    def paths(self, member):
        """The member's \\input names as the search looks them up, one a
        line: a plain name as it is, any other as "{" and its candidates in
        normal form, tab-separated (a name holds no "{", tab or newline).
        Found once for each member, whatever the directory."""
        paths = self._paths.get(member)
        if paths is None:
            lines = []
            for name in member.facts[2].split("\n"):
                if "/" in name or "\\" in name or name[0] == ".":
                    if name.startswith("/"):
                        continue  # never a member
                    normal = [posixpath.normpath(c) for c in _candidates(name)]
                    normal = [c for c in normal if not c.startswith("/")]
                    if normal:
                        lines.append("{" + "\t".join(normal))
                else:
                    lines.append(name)
            paths = self._paths[member] = "\n".join(lines)
        return paths

    def spend(self, count, name):
        """Counts `count` bytes of work on member `name` as read."""
        if count > self._budget():
            raise self._over("max_read_bytes", name)
        self.read += count

    def main_file(self, main):
        """The member named by main=, else the best candidate."""
        if main is not None:
            member = self.members.get(posixpath.normpath(main))
            if member is None or not member.regular:
                raise ValueError(f"main={main!r}: no such file in the archive")
            return member
        # The candidates in order, a directory at a time, from the one whose
        # first candidate comes first: the best one with a class, found with
        # what the search knows of one directory at a time.
        candidates = sorted((m for m in self.members.values() if m.facts is not None and m.facts[0]),
                            key=lambda m: main_order(m.name))
        directories = {}
        for member in candidates:
            directories.setdefault(posixpath.dirname(member.name), []).append(member)
        best = None
        for directory, members in directories.items():
            if best is not None and main_order(members[0].name) > main_order(best.name):
                break
            search = _Search(self, directory)
            for member in members:
                if best is not None and main_order(member.name) > main_order(best.name):
                    break
                if search.reaches(member, _PREAMBLE_DEPTH):
                    best = member
                    break
        if best is not None:
            return best
        message = ("no main file in the archive: no member has \\begin{document} and "
                   "\\documentclass (or \\documentstyle) before it, in it or in a file it "
                   "inputs; name one with main=")
        unread = sorted(m.name for m in self.members.values() if m.regular and not self.fits(m))
        if unread:
            names = ", ".join(map(repr, unread[:3])) + (", ..." if len(unread) > 3 else "")
            message += f" (not read, larger than max_file_bytes={self.max_file_bytes}: {names})"
        raise ValueError(message)

    def served(self, path, directory):
        """The member the filter is served for a path in normal form, read
        from the main file's `directory`: the regular member whose path from
        there it is, as unpacking leaves it, or None."""
        if path.startswith("/"):
            return None
        name = posixpath.normpath(posixpath.join(directory, path)) if directory else path
        member = self.members.get(name)
        if member is None or not member.regular:
            return None
        if directory and posixpath.relpath(name, directory) != path:
            return None  # a way round to it, which no member's path from there is
        return member


class _Search:
    """The main-file search from one directory: whether \\documentclass
    stands in a member's preamble or in the files its preamble inputs, their
    names resolved from the directory, as TeX run there would resolve them.
    Each member's names are resolved once, and whether a class is within so
    many files of a member is found once, for all the candidates of the
    directory. Resolving counts as bytes read: a block for each member, and
    the paths looked up."""

    def __init__(self, paper, directory):
        self._paper = paper
        self._directory = directory
        self._prefix = directory + "/" if directory else ""
        self._inputs = {}   # a member: the members its preamble inputs
        self._known = {}    # (member, depth): whether a class is within depth files
        self._ancestors = None  # the directory, its parent, ..., ""

    def reaches(self, member, depth):
        """Whether \\documentclass stands in the member or in a file at most
        `depth` \\input steps away."""
        _, has_class, names = member.facts
        if has_class:
            return True
        if depth == 0 or not names:
            return False
        key = (member, depth)
        known = self._known.get(key)
        if known is None:
            known = any(self.reaches(found, depth - 1) for found in self._inputs_of(member))
            self._known[key] = known
        return known

    def _inputs_of(self, member):
        found = self._inputs.get(member)
        if found is not None:
            return found
        paths = self._paper.paths(member)
        # Counted as a block read, and the paths looked up: each name's two.
        self._paper.spend(_RESOLVED + 2 * len(paths)
                          + (paths.count("\n") + 1) * (2 * len(self._prefix) + 4), member.name)
        members = self._paper.members
        prefix = self._prefix
        found = {}
        for line in paths.split("\n") if paths else ():
            if line[0] == "{":  # the candidates in normal form
                target = None
                for path in line[1:].split("\t"):
                    target = members.get(self._key(path))
                    if target is not None and target.regular:
                        break
            else:  # a plain name, whose paths need no normalising
                if line.endswith(".tex"):
                    target = members.get(prefix + line)
                    alternative = None
                elif "." in line:
                    target = members.get(prefix + line)
                    alternative = line + ".tex"
                else:
                    target = members.get(prefix + line + ".tex")
                    alternative = line
                if (target is None or not target.regular) and alternative is not None:
                    target = members.get(prefix + alternative)
            if target is not None and target.regular and target.facts is not None:
                found[target] = None
        found = tuple(found)
        self._inputs[member] = found
        return found

    def _key(self, path):
        """The member name a path in normal form gives from the directory, as
        posixpath.normpath of the two joined would give it."""
        if path == ".":
            return self._directory or "."
        if not path.startswith(".."):
            return self._prefix + path
        up, at = 0, 0
        while path.startswith("..", at) and (len(path) == at + 2 or path[at + 2] == "/"):
            up, at = up + 1, at + 3
        if up == 0:
            return self._prefix + path
        if self._ancestors is None:
            ancestors = [self._directory]
            while ancestors[-1]:
                ancestors.append(posixpath.dirname(ancestors[-1]))
            self._ancestors = ancestors
        if up >= len(self._ancestors):
            return None  # out of the archive: no member's name
        base, rest = self._ancestors[up], path[at:]
        if not base:
            return rest or "."
        return base + "/" + rest if rest else base


def _stream_pieces(tar, info):
    """The pieces of a sparse member of a compressed tar, read from the
    stream in order, a bounded piece at a time: (length, bytes), and
    (length, None) for each hole."""
    for length, at in _sparse_pieces(info.size, info.sparse, info.offset_data):
        if at is None:
            yield length, None
            continue
        tar.fileobj.seek(at)
        while length:
            piece = tar.fileobj.read(min(length, _PIECE))
            if not piece:
                raise tarfile.ReadError("unexpected end of data")
            yield len(piece), piece
            length -= len(piece)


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


