"""Paper source archives read in memory: the main file and the members it may include."""

import bz2
import gzip
import io
import lzma
import os
import posixpath
import re
import tarfile
import zlib

# Outside a comment: no '%' earlier on the line.
_DOCUMENT_CLASS = re.compile(rb"(?m)^[^%\n]*\\document(?:class|style)(?![A-Za-z])")
_BEGIN_DOCUMENT = re.compile(rb"(?m)^[^%\n]*\\begin\s*\{document\}")


def _read(archive):
    if isinstance(archive, (bytes, bytearray, memoryview)):
        return bytes(archive), None
    if isinstance(archive, (str, os.PathLike)):
        with open(archive, "rb") as f:
            return f.read(), os.fspath(archive)
    raise TypeError(
        f"the archive must be a path or the archive's bytes, not {type(archive).__name__}"
    )


def _tar_members(data):
    """The regular files of a tar archive, by normal path; None if data is no tar."""
    try:
        tar = tarfile.open(fileobj=io.BytesIO(data), mode="r:*")
    except (tarfile.ReadError, tarfile.CompressionError, EOFError, zlib.error):
        return None
    members = {}
    with tar:
        try:
            for info in tar:
                if not info.isreg():
                    continue
                name = posixpath.normpath(info.name.lstrip("/"))
                if name.startswith("../") or name == "..":
                    continue
                members.setdefault(name, tar.extractfile(info).read())
        except (tarfile.TarError, EOFError, zlib.error) as error:
            raise ValueError(f"the tar archive is damaged: {error}") from None
    return members


# The other compressions a tar archive comes in, by their first bytes.
_COMPRESSIONS = ((b"BZh", "bzip2", bz2.decompress), (b"\xfd7zXZ\x00", "xz", lzma.decompress))


def _damaged_compression(data):
    """What is wrong with data that starts as bzip2 or xz data but does not
    decompress, or None."""
    for magic, kind, decompress in _COMPRESSIONS:
        if data.startswith(magic):
            try:
                decompress(data)
            except (OSError, EOFError, ValueError, lzma.LZMAError) as error:
                return f"the {kind} data is damaged: {error}"
    return None


def _gzip_name(data):
    """The original file name a gzip header records, or None."""
    if len(data) < 10 or data[3] & 0x08 == 0:
        return None
    pos = 10
    if data[3] & 0x04:  # extra field first
        if len(data) < 12:
            return None
        pos = 12 + int.from_bytes(data[10:12], "little")
    end = data.find(b"\0", pos)
    if end < 0:
        return None
    name = os.fsdecode(data[pos:end])
    return posixpath.basename(name.replace("\\", "/")) or None


def is_main(text):
    return bool(_DOCUMENT_CLASS.search(text)) and bool(_BEGIN_DOCUMENT.search(text))


def main_order(name):
    """The tie-break among main files: fewest directories, then a .tex name,
    then the path."""
    return (name.count("/"), not name.endswith(".tex"), name)


def open_paper(archive, main=None):
    """(main file's path, its bytes, the other members by path relative to
    the main file's directory) of an archive given as a path or bytes."""
    data, path = _read(archive)
    if main is not None and not isinstance(main, str):
        raise TypeError(f"main must be a str, not {type(main).__name__}")
    single_name = None
    if data[:2] == b"\x1f\x8b":
        try:
            inner = gzip.decompress(data)
        except (OSError, EOFError, zlib.error) as error:
            raise ValueError(f"the gzip data is damaged: {error}") from None
        members = _tar_members(inner)
        if members is None:
            single_name = _gzip_name(data)
            if single_name is None and path is not None:
                base = os.path.basename(path)
                single_name = base[:-3] if base.endswith(".gz") else base
            if main is not None and main != single_name:
                raise ValueError(f"main={main!r}: the archive is a single gzipped file")
            return single_name, inner, {}
    else:
        members = _tar_members(data)
        if members is None:
            raise ValueError(_damaged_compression(data)
                             or "the archive is neither a tar archive nor gzip data")

    if main is not None:
        name = posixpath.normpath(main)
        if name not in members:
            raise ValueError(f"main={main!r}: no such file in the archive")
    else:
        candidates = sorted((n for n, text in members.items() if is_main(text)), key=main_order)
        if not candidates:
            raise ValueError(
                "no main file in the archive: no member has \\documentclass (or "
                "\\documentstyle) and \\begin{document}; name one with main="
            )
        name = candidates[0]
    directory = posixpath.dirname(name)
    files = {}
    for member, text in members.items():
        relative = posixpath.relpath(member, directory) if directory else member
        files[os.fsencode(relative)] = text
    return name, members[name], files
