#!/usr/bin/env python3
"""Turns the cases of tests/cases/*.cases, then of tests/cases/unicode/*.cases,
into seeds for the fuzz target.

Each case gives one seed, or one per run when it has runs (`--- name`, each
with its own `args:` and `argv0:` laid over the case's), in the input format that fuzz/filter_fuzzer.cc describes: the options and
the ignore list from the arguments, the document from standard input (or,
when that is empty, from the first file named on the command line), and up
to three of the case's files, named by their paths; TEXSIFT_COMMANDS and
TEXSIFT_ENVIRONMENTS among its env entries give the declarations line.
Lines of keys this script does not know are skipped.

    fuzz/make_seeds.py [CASES_DIR [CORPUS_DIR]]

writes CORPUS_DIR (default fuzz/corpus) afresh.
"""
import pathlib
import re
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_LIST = "array,eqnarray,equation,figure,mathmatica,picture,table,verbatim"
# The fixed ignore lists of the fuzz target, by number; None is `-e` alone.
FIXED_LISTS = {
    DEFAULT_LIST: 0,
    None: 1,
    "": 2,
    "array,eqnarray,equation,figure,mathmatica,picture,table": 3,
    DEFAULT_LIST + ",a,itemize": 4,
    DEFAULT_LIST + ",a,itemize,b": 5,
    "figure,,verbatim,": 6,
}
CUSTOM_LIST = 7
SEPARATOR = b"\x1e"
DECLARATIONS = b"\x1d"
SIGNS = {"⏎": b"\n", "␣": b" ", "⇥": b"\t"}


def decode(value):
    out = bytearray()
    i = 0
    while i < len(value):
        m = re.match(r"⟨([0-9a-fA-F]{2})⟩", value[i:])
        if m:
            out.append(int(m.group(1), 16))
            i += m.end()
            continue
        ch = value[i]
        out += SIGNS.get(ch, ch.encode("utf-8"))
        i += 1
    return bytes(out)


def split_args(value):
    if value.strip() == '""':
        return [b""]
    return [decode(part) for part in value.split(" ") if part]


def parse_cases(text):
    """The cases of a file, each with its runs: a list of the `args` and
    `argv0` each run lays over the case's (one empty run when it has none)."""
    cases = []
    for line in text.splitlines():
        if line.startswith("=== "):
            cases.append({"name": line[4:], "args": [], "argv0": b"texsift", "files": [],
                          "stdin": b"", "runs": [], "env": {}})
            continue
        if not cases or line.startswith("#"):
            continue
        case = cases[-1]
        if line.startswith("--- "):
            case["runs"].append({})
            continue
        if ":" not in line:
            continue
        key, _, value = line.partition(":")
        value = value[1:] if value.startswith(" ") else value
        run = case["runs"][-1] if case["runs"] else None
        if key == "args":
            (run if run is not None else case)["args"] = split_args(value)
        elif key == "argv0":
            (run if run is not None else case)["argv0"] = decode(value)
        elif key == "file":
            path, _, contents = value.partition(" =")
            case["files"].append((decode(path), decode(contents[1:] if contents.startswith(" ") else contents)))
        elif key == "stdin":
            case["stdin"] = decode(value)
        elif key == "env":
            name, _, val = value.partition("=")
            case["env"][name] = decode(val)
    for case in cases:
        case["runs"] = case["runs"] or [{}]
    return cases


def options(args, argv0):
    """The option byte, the ignore list and the file names of a command line."""
    flags = 0
    ignore = DEFAULT_LIST.encode()
    i = 0
    while i < len(args) and args[i].startswith(b"-"):
        last = i
        for letter in args[i][1:].decode("latin-1"):
            if letter == "e":
                if last + 1 < len(args):
                    last += 1
                    ignore = args[last]
                else:
                    ignore = None
            elif letter in "lwcsnt":
                flags |= 1 << "lwcsnt".index(letter)
            else:
                return flags, ignore, []  # the usage text: nothing is filtered
        i = last + 1
    name = argv0.rsplit(b"/", 1)[-1]
    if name.split(b".")[0] == b"docsift":
        flags |= 64
    return flags, ignore, args[i:]


def seed(case, run, number):
    args = run.get("args", case["args"])
    flags, ignore, names = options(args, run.get("argv0", case["argv0"]))
    key = None if ignore is None else ignore.decode("latin-1")
    custom = key not in FIXED_LISTS or (ignore is not None and b"\n" in ignore)
    choice = CUSTOM_LIST if custom and b"\n" not in (ignore or b"") else FIXED_LISTS.get(key, 0)
    choice |= (number % 4) << 6  # the largest piece, varied from seed to seed
    if number % 3 == 1:
        choice |= 32  # the run in pieces reuses the finished filter
    digest = zlib.crc32(case["name"].encode())
    byte2 = digest & 0xFF
    if case["env"].get("TEXSIFT_MACROS") == b"1":
        byte2 |= 32  # learned macros
    out = bytes([flags, choice, byte2])
    commands = case["env"].get("TEXSIFT_COMMANDS")
    environments = case["env"].get("TEXSIFT_ENVIRONMENTS")
    if commands is not None or environments is not None:
        out += DECLARATIONS + (commands or b"").replace(b"\n", b"") + b"\n"
        out += (environments or b"").replace(b"\n", b"") + b"\n"
    if choice & 7 == CUSTOM_LIST:
        out += ignore + b"\n"
    document = case["stdin"]
    files = case["files"]
    if not document and names:
        wanted = {names[0], names[0] + b".tex"}
        for path, contents in files:
            if path in wanted:
                document = contents
                break
    out += document.replace(SEPARATOR, b"")
    for path, contents in files[:3]:
        out += SEPARATOR + path.replace(b"\n", b"") + b"\n" + contents.replace(SEPARATOR, b"")
    return out


def main():
    cases_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "tests" / "cases"
    corpus = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "fuzz" / "corpus"
    corpus.mkdir(parents=True, exist_ok=True)
    for old in corpus.iterdir():
        old.unlink()
    count = 0
    # The cases of the library's unicode option come last, so that adding
    # them renumbers no other seed; the target checks every input that holds
    # a backslash with that option too.
    for path in sorted(cases_dir.glob("*.cases")) + sorted(cases_dir.glob("unicode/*.cases")):
        for case in parse_cases(path.read_text(encoding="utf-8")):
            ident = re.sub(r"[^A-Za-z0-9_]+", "_", case["name"]).strip("_")
            for i, run in enumerate(case["runs"]):
                suffix = f"-{i + 1}" if len(case["runs"]) > 1 else ""
                (corpus / f"{path.stem}-{ident}{suffix}").write_bytes(seed(case, run, count))
                count += 1
    print(f"{count} seeds in {corpus}")


if __name__ == "__main__":
    main()
