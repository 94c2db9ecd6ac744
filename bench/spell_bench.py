#!/usr/bin/env python3
"""How well texsift-spell finds misspellings in real LaTeX, beside
`hunspell -t -l` and `aspell --mode=tex list` on the same files.

    bench/spell_bench.py [--build DIR] [--corpus DIR] [--seed N] [--per-file N]

The book in the corpus (TEXSIFT_CORPUS, else ../shared/corpus beside the
source tree) is copied twice into a temporary folder: as it is, for the
false alarms, and with misspellings planted, for the typos found. Nothing of
it is kept.

A planted misspelling swaps two neighbouring letters inside a word of five
letters or more that both dictionaries know, where neither knows the result.
It goes in the chapters, all of which main.tex includes, on one of two kinds
of line: a line of prose (no backslash, brace, dollar, percent or ampersand
on it, and outside the environments of math, code, pictures, figures and
tables), or right after a dropped construct on its line (a reference,
citation, label or index key, or inline math). At most one goes on a line.

texsift-spell runs once on main.tex (following its \\input and \\include); a
typo counts as found when it is reported at its exact file, line and column.
The other two run on each file main.tex reads, one at a time, and report
words alone: a typo counts as found when its word is among the words
reported for its file.

Every word each reports on the copy without typos is counted, per 1,000
words of prose (the words texsift-spell checks on that copy, the same count
for all three). Most of them are the book's own vocabulary, which the
dictionary lacks (homotopy, groupoid): the same words for every checker
that reads the prose. So the false alarms are counted again with the
book's vocabulary given to all three as a personal word list: the words of
the prose lines above that either dictionary does not know. What is
reported then is markup, math and broken words (and the book's own few
misspellings, the same for all).

Prints a Markdown table.
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Environments whose bodies are not prose: no typo is planted there.
NOT_PROSE = set(
    "align alignat flalign gather multline xalignat displaymath math split "
    "mathpar equation eqnarray array verbatim lstlisting minted comment Verbatim "
    "tikzpicture tikzcd pgfpicture figure table tabular tabularx picture "
    "narrowmultline narrowmultline* eqnarray* align* gather* multline* equation* "
    "alignat* flalign* xymatrix diagram".split())

PROSE_LINE = re.compile(r"^[^\\{}$%&]*$")
# A dropped construct, then the word after it (a blank between or none).
AFTER_DROPPED = re.compile(
    r"(\\(?:cref|Cref|eqref|ref|cite|label|index|indexdef|autoref)\{[^{}]*\}"
    r"|\$[^$]+\$)( ?)([A-Za-z]{5,})\b")
WORD = re.compile(r"(?<![A-Za-z\\'])([a-z]{5,})(?![A-Za-z'])")
BEGIN_END = re.compile(r"\\(begin|end)\{([A-Za-z*]+)\}")
INCLUDE = re.compile(r"^[^%]*?\\(input|include)\{([^}]+)\}")


def run(args, cwd=None, stdin=None):
    proc = subprocess.run(args, cwd=cwd, input=stdin, capture_output=True)
    return proc.stdout.decode("utf-8", "replace")


def unknown(words, program):
    """The words of `words` that a checker does not know."""
    text = "\n".join(words) + "\n"
    if program == "hunspell":
        out = run(["hunspell", "-l", "-d", "en_US"], stdin=text.encode())
    else:
        out = run(["aspell", "-d", "en_US", "list"], stdin=text.encode())
    return set(out.split())


def book_files(book):
    """main.tex and the files it reads, as the paths it names them by."""
    files = ["main.tex"]
    with open(os.path.join(book, "main.tex"), encoding="utf-8") as f:
        for line in f:
            m = INCLUDE.match(line)
            if m:
                name = m.group(2).strip()
                if not name.endswith(".tex"):
                    name += ".tex"
                if os.path.exists(os.path.join(book, name)):
                    files.append(name)
    return files


def candidates(path):
    """(line index, column, word, kind) of the places a typo may go."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    places = []
    stack = []
    for number, line in enumerate(lines):
        code = line.split("%")[0] if "\\%" not in line else line
        inside = any(name in NOT_PROSE for name in stack)
        for m in BEGIN_END.finditer(code):
            if m.group(1) == "begin":
                stack.append(m.group(2))
            elif m.group(2) in stack:
                while stack and stack.pop() != m.group(2):
                    pass
        if inside or any(name in NOT_PROSE for name in stack):
            continue
        if BEGIN_END.search(code):
            continue
        if PROSE_LINE.match(line):
            for m in WORD.finditer(line):
                places.append((number, m.start(1), m.group(1), "prose"))
        else:
            for m in AFTER_DROPPED.finditer(code):
                places.append((number, m.start(3), m.group(3), "after"))
    return places


def swapped(word, rng):
    """The word with two neighbouring inner letters swapped, or None."""
    spots = [i for i in range(1, len(word) - 2) if word[i] != word[i + 1]]
    if not spots:
        return None
    i = rng.choice(spots)
    return word[:i] + word[i + 1] + word[i] + word[i + 2:]


def plant(book, files, per_file, rng):
    """Plants typos in the chapters of `book`; returns what went where."""
    planted = []
    chapters = [f for f in files if f not in ("main.tex", "macros.tex", "bmpsize-hack.tex")]
    places = {name: candidates(os.path.join(book, name)) for name in chapters}
    words = sorted({w for ps in places.values() for (_, _, w, _) in ps})
    known = set(words) - unknown(words, "hunspell") - unknown(words, "aspell")
    for name in chapters:
        path = os.path.join(book, name)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        usable = [p for p in places[name] if p[2] in known]
        rng.shuffle(usable)
        # Half after a dropped construct where there are such places.
        afters = [p for p in usable if p[3] == "after"]
        proses = [p for p in usable if p[3] == "prose"]
        chosen, used_lines = [], set()

        def take(pool, limit):
            for p in pool:
                if len(chosen) >= limit:
                    break
                typo = swapped(p[2], rng)
                if p[0] in used_lines or typo is None:
                    continue
                used_lines.add(p[0])
                chosen.append((p, typo))

        take(afters, per_file // 2)
        take(proses, per_file)
        typos = [t for (_, t) in chosen]
        bad = unknown(typos, "hunspell") & unknown(typos, "aspell")
        for (number, column, word, kind), typo in chosen:
            if typo not in bad:
                continue
            line = lines[number]
            lines[number] = line[:column] + typo + line[column + len(word):]
            planted.append({"file": name, "line": number + 1, "column": column + 1,
                            "word": typo, "kind": kind})
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return planted


def vocabulary(book, files):
    """The words of the book's prose lines that either dictionary lacks."""
    words = set()
    for name in files:
        with open(os.path.join(book, name), encoding="utf-8") as f:
            lines = f.read().split("\n")
        prose = {n for (n, _, _, k) in candidates(os.path.join(book, name)) if k == "prose"}
        for n in prose:
            words.update(re.findall(r"[A-Za-z]+", lines[n]))
    words = sorted(words)
    return sorted(unknown(words, "hunspell") | unknown(words, "aspell"))


def spell_findings(program, book, personal=None):
    """texsift-spell's findings: (file, line, column, word) tuples, in order."""
    extra = ["-p", personal] if personal else []
    out = run([program, "-d", "en_US", *extra, "main.tex"], cwd=book)
    findings = []
    for line in out.splitlines():
        m = re.match(r"^(.*):(\d+):(\d+): (\S+)$", line)
        if m:
            findings.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4)))
    return findings


def other_findings(tool, book, files, personal=None):
    """{file: [words]} of hunspell -t -l or aspell --mode=tex list."""
    found = {}
    for name in files:
        with open(os.path.join(book, name), "rb") as f:
            data = f.read()
        if tool == "hunspell":
            extra = ["-p", personal] if personal else []
            out = run(["hunspell", "-t", "-l", "-d", "en_US", *extra], stdin=data)
        else:
            extra = ["--personal=" + personal + ".aspell"] if personal else []
            out = run(["aspell", "--mode=tex", "-d", "en_US", *extra, "list"], stdin=data)
        found[name] = out.split()
    return found


def count_words(program_dir, book):
    """The words texsift-spell checks in the book: its text's words, by a
    dictionary that knows none of them (every word is then reported)."""
    with tempfile.TemporaryDirectory() as empty:
        with open(os.path.join(empty, "none.aff"), "w") as f:
            f.write("SET UTF-8\n")
        with open(os.path.join(empty, "none.dic"), "w") as f:
            f.write("1\nzzzzzzzz\n")
        out = run([os.path.join(program_dir, "texsift-spell"), "-d",
                   os.path.join(empty, "none"), "main.tex"], cwd=book)
    return len(out.splitlines())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--corpus", default=os.environ.get(
        "TEXSIFT_CORPUS", os.path.join(ROOT, "..", "shared", "corpus")))
    parser.add_argument("--seed", type=int, default=15)
    parser.add_argument("--per-file", type=int, default=12)
    args = parser.parse_args()

    # The checkers run inside the copies: a build folder named from here
    # must still be found from there.
    program = os.path.join(os.path.abspath(args.build), "texsift-spell")
    for need, what in ((program, "texsift-spell (build it first)"),):
        if not os.path.exists(need):
            sys.exit(f"spell_bench: no {what} at {need}")
    for tool in ("hunspell", "aspell"):
        if shutil.which(tool) is None:
            sys.exit(f"spell_bench: {tool} is not installed (Debian: {tool}, {tool}-en)")
    source = os.path.join(args.corpus, "hott-book")
    if not os.path.isdir(source):
        sys.exit(f"spell_bench: no corpus book at {source}")

    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "clean")
        typos = os.path.join(tmp, "typos")
        shutil.copytree(source, clean)
        shutil.copytree(source, typos)
        files = book_files(clean)
        planted = plant(typos, files, args.per_file, rng)
        words = count_words(os.path.dirname(program), clean)
        vocab = [w for w in vocabulary(clean, files) if w not in {p["word"] for p in planted}]
        personal = os.path.join(tmp, "vocabulary.txt")
        with open(personal, "w", encoding="utf-8") as f:
            f.write("".join(w + "\n" for w in vocab))
        with open(personal + ".aspell", "w", encoding="utf-8") as f:
            f.write(f"personal_ws-1.1 en {len(vocab)}\n" + "".join(w + "\n" for w in vocab))

        rows = []
        # texsift-spell
        start = time.perf_counter()
        alarms = spell_findings(program, clean)
        seconds = time.perf_counter() - start
        residue = spell_findings(program, clean, personal)
        found_at = set(spell_findings(program, typos))
        found = [p for p in planted
                 if (p["file"], p["line"], p["column"], p["word"]) in found_at]
        rows.append(("`texsift-spell main.tex`", len(alarms), len(residue), found, seconds,
                     "file, line, column"))
        for tool, label in (("hunspell", "`hunspell -t -l`, each file"),
                            ("aspell", "`aspell --mode=tex list`, each file")):
            start = time.perf_counter()
            clean_found = other_findings(tool, clean, files)
            seconds = time.perf_counter() - start
            residue = other_findings(tool, clean, files, personal)
            typo_found = other_findings(tool, typos, files)
            found = [p for p in planted if p["word"] in typo_found.get(p["file"], [])]
            rows.append((label, sum(len(v) for v in clean_found.values()),
                         sum(len(v) for v in residue.values()), found, seconds, "word only"))

    kinds = {k: sum(1 for p in planted if p["kind"] == k) for k in ("prose", "after")}
    print(f"{len(planted)} typos planted in {len(files) - 3} chapters "
          f"({kinds['prose']} in prose lines, {kinds['after']} right after a dropped construct); "
          f"{words} words of prose; the book's vocabulary {len(vocab)} words; seed {args.seed}\n")
    print("| checker | words reported (per 1,000) | false alarms, the vocabulary known (per 1,000) "
          "| typos found | in prose | after a dropped construct | where | seconds |")
    print("|---|---:|---:|---:|---:|---:|---|---:|")
    for label, alarm_count, residue_count, found, seconds, where in rows:
        by = {k: sum(1 for p in found if p["kind"] == k) for k in ("prose", "after")}
        share = 100.0 * len(found) / max(1, len(planted))
        print(f"| {label} | {alarm_count} ({1000.0 * alarm_count / max(1, words):.1f}) | "
              f"{residue_count} ({1000.0 * residue_count / max(1, words):.1f}) | "
              f"{len(found)} of {len(planted)} ({share:.1f}%) | {by['prose']} of {kinds['prose']} | "
              f"{by['after']} of {kinds['after']} | {where} | {seconds:.2f} |")
    missed = [p for p in planted
              if (p["file"], p["line"], p["column"], p["word"]) not in found_at]
    if missed:
        print("\ntexsift-spell missed:")
        for p in missed:
            print(f"- {p['file']}:{p['line']}:{p['column']}: {p['word']} ({p['kind']})")


if __name__ == "__main__":
    main()
