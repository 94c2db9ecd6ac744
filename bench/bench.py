#!/usr/bin/env python3
"""Throughput, memory and start-up of texsift, against cat and tr -d '{}'.

    bench/run.sh [build-dir] [corpus-dir]

BENCH_BASELINE names another texsift program (an earlier build) to run
beside this one on the corpus, alternately, for ratios measured in one
sitting. The corpus is also filtered with 50 commands declared in
TEXSIFT_COMMANDS, against none.

Every figure is the median of several runs of the whole process, with the
programs run alternately on the same file, output to /dev/null. Peak memory
is the largest resident set of those runs. Nothing here is a pass or a fail:
it measures.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = int(os.environ.get("BENCH_RUNS", "5"))
AGAINST = os.environ.get("BENCH_AGAINST", "")
OPTION_SETS = [[], ["-l"], ["-w"], ["-l", "-s"]]

# The commands the README recommends for current LaTeX, the book's own and
# more of the kind a document declares: 50 in all. (A command whose text
# the filter keeps anyway, like \\emph, is not worth declaring.)
DECLARED = ",".join([
    "cref:p", "Cref:p", "crefrange:pp", "Crefrange:pp", "eqref:p", "autoref:p", "nameref:p",
    "vref:p", "citep:op", "citet:op", "citealp:op", "citeauthor:op", "citeyear:op",
    "parencite:op", "textcite:op", "autocite:op", "footcite:op", "nocite:p", "href:pP", "url:p",
    "usepackage:op", "RequirePackage:op", "documentclass:op", "includegraphics:op",
    "hypersetup:p", "newcommand:poop", "renewcommand:poop", "providecommand:poop",
    "DeclareMathOperator:pp", "newenvironment:poopp", "renewenvironment:poopp",
    "newtheorem:popo", "setlength:pp", "addtolength:pp", "bibliographystyle:p",
    "graphicspath:p", "indexdef:p", "indexsee:pp", "symlabel:p", "labelcref:p", "hspace:p",
    "vspace:p", "todo:op", "marginpar:p", "thanks:p", "hyperref:op", "caption:oP",
    "section:oP", "subsection:oP", "chapter:oP",
])


TIME = shutil.which("time", path="/usr/bin:/bin")


def spawn(argv, path):
    env = os.environ
    if argv and isinstance(argv[0], dict):  # an environment of its own first
        env, argv = {**os.environ, **argv[0]}, argv[1:]
    actions = [(os.POSIX_SPAWN_OPEN, 0, path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
               (os.POSIX_SPAWN_DUP2, 1, 2)]
    pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        raise SystemExit(f"{' '.join(argv)} failed on {path}")


def run_once(argv, path):
    """Wall seconds of one run with stdin from path."""
    start = time.perf_counter()
    spawn(argv, path)
    return time.perf_counter() - start


def peak_rss(argv, path):
    """Peak resident set in KiB of one run, as /usr/bin/time reports it (the
    program's own, not that of the process that started it); None without
    that program."""
    if TIME is None:
        return None
    env = None
    if argv and isinstance(argv[0], dict):
        env, argv = {**os.environ, **argv[0]}, argv[1:]
    out = subprocess.run([TIME, "-f", "%M", *argv], stdin=open(path, "rb"), env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    return int(out.stderr.decode().strip().splitlines()[-1])


def measure(commands, path, runs=RUNS):
    """Runs the commands alternately; gives each one's median and peak RSS."""
    times = {name: [] for name, _ in commands}
    for _ in range(runs):
        for name, argv in commands:
            times[name].append(run_once(argv, path))
    return {name: (statistics.median(times[name]), peak_rss(argv, path))
            for name, argv in commands}


def mib(kib):
    return "n/a" if kib is None else f"{kib / 1024:.1f} MiB"


def fill(path, size, block):
    """A file of about `size` bytes: `block` repeated."""
    data = block.encode() if isinstance(block, str) else block
    with open(path, "wb") as out:
        out.write(data * (size // len(data) + 1))


def corpus_text(corpus):
    chunks = []
    for root, _, files in sorted(os.walk(corpus)):
        for name in sorted(files):
            if name.endswith(".tex"):
                with open(os.path.join(root, name), "rb") as f:
                    chunks.append(f.read())
    return b"".join(chunks)


def letters_name(i):
    """A name of 'a' and the letters of i in base 26, least first."""
    name = "a"
    while True:
        name += chr(ord("a") + i % 26)
        i //= 26
        if i == 0:
            return name


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("TEXSIFT_CORPUS", "")
    program = os.path.abspath(os.path.join(build, "texsift"))
    if not os.access(program, os.X_OK):
        raise SystemExit(f"no program at {program}: build first")
    other = os.path.abspath(os.path.join(AGAINST, "texsift")) if AGAINST else None
    if other is not None and not os.access(other, os.X_OK):
        raise SystemExit(f"no program at {other} (BENCH_AGAINST): build it first")
    if not corpus:
        here = os.path.dirname(os.path.abspath(__file__))
        guess = os.path.join(here, "..", "..", "shared", "corpus")
        corpus = guess if os.path.isdir(guess) else ""
    tr = shutil.which("tr")
    cat = shutil.which("cat")
    work = tempfile.mkdtemp(prefix="texsift-bench-")
    mb = 1000 * 1000
    print(f"# {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, {RUNS} runs each, medians")
    try:
        samples = []
        corpus_per_mb = None  # seconds per MB on the corpus under -l
        if corpus:
            text = corpus_text(corpus)
            path = os.path.join(work, "corpus.tex")
            fill(path, 50 * mb, text)
            samples.append(("corpus (50 MB)", path))
            prose_lines = [line for line in text.split(b"\n")
                           if line.strip() and not any(c in line for c in b"\\$%{}&^_~")]
            prose = b"\n".join(prose_lines) + b"\n"
        else:
            prose = (b"The quick brown fox, which had never seen a river, jumped over the lazy "
                     b"dog. It was not the first time; nor, we hope, the last.\n")
        kinds = {
            "prose": "The quick brown fox, which had never seen a river, jumped over the lazy dog.\n"
                     "It was not the first time; nor, we hope, the last -- but it was well-known "
                     "(and \\emph{rather} loud).\n\n",
            "math": "Let $x_i^2 + \\alpha_{n+1} \\le \\sum_{k=0}^{n} \\beta_k$ hold, and\n"
                    "\\[ \\int_0^1 f(x)\\,dx = \\lim_{n\\to\\infty} \\frac{1}{n} \\sum_{k=1}^{n} f(k/n) \\]\n"
                    "with $$ e^{i\\pi} + 1 = 0 $$ as usual.\n",
            "commands": "\\section{Intro}\\label{sec:a} \\textbf{Bold} \\hskip-3pt \\foo\\bar{x} "
                        "see~\\cite{k1,k2}\n\\begin{itemize}\\item one \\item two\\end{itemize} "
                        "\\ss \\oe{} \\verb|x| \\def\\a#1{#1}\n",
            "verbatim": "\\begin{verbatim}\n  for (int i = 0; i < n; ++i) { sum += a[i] * $b[i]$; } "
                        "% not a comment\n\\end{verbatim}\n",
            "ignored": "\\begin{figure}[ht] \\centering \\includegraphics{plot} \\caption{A plot.} "
                       "\\end{figure}\n\\begin{equation} a^2 + b^2 = c^2 \\end{equation}\n",
        }
        for kind, block in kinds.items():
            path = os.path.join(work, kind + ".tex")
            fill(path, 20 * mb, block)
            samples.append((kind + " (20 MB)", path))

        print("\n## Throughput: time against tr -d '{}' on the same file")
        print("| sample | cat | tr -d '{}' | options | texsift | MB/s | ratio to tr | peak RSS |")
        print("|---|---|---|---|---|---|---|---|")
        for name, path in samples:
            size = os.path.getsize(path) / mb
            sets = OPTION_SETS
            if name.startswith("verbatim"):
                sets = [["-l", "-e", "figure"], ["-l", "-w", "-e", "figure"]]
            commands = [("cat", [cat]), ("tr", [tr, "-d", "{}"])]
            commands += [(" ".join(o) or "none", [program, "-n"] + o) for o in sets]
            if other is not None:
                commands += [((" ".join(o) or "none") + " (other)", [other, "-n"] + o)
                             for o in sets]
            result = measure(commands, path)
            if name.startswith("corpus"):
                corpus_per_mb = result["-l"][0] / size
            for label, _ in commands[2:]:
                seconds, kib = result[label]
                print(f"| {name} | {result['cat'][0]:.3f} s | {result['tr'][0]:.3f} s | {label} "
                      f"| {seconds:.3f} s | {size / seconds:.0f} | {seconds / result['tr'][0]:.2f} "
                      f"| {mib(kib)} |")

        corpus_path = samples[0][1] if corpus else None
        baseline = os.environ.get("BENCH_BASELINE")
        if corpus_path and baseline:
            print(f"\n## Against the baseline {baseline} on the corpus, run alternately")
            print("| options | baseline | texsift | ratio |")
            print("|---|---|---|---|")
            for o in OPTION_SETS:
                result = measure([("base", [baseline, "-n"] + o), ("this", [program, "-n"] + o)],
                                 corpus_path)
                print(f"| {' '.join(o) or 'none'} | {result['base'][0]:.3f} s "
                      f"| {result['this'][0]:.3f} s | {result['this'][0] / result['base'][0]:.3f} |")
        if corpus_path:
            print("\n## 50 commands declared (TEXSIFT_COMMANDS) on the corpus, against none")
            print("| options | none declared | 50 declared | ratio | peak RSS |")
            print("|---|---|---|---|---|")
            for o in OPTION_SETS:
                declared = [{"TEXSIFT_COMMANDS": DECLARED}, program, "-n"] + o
                result = measure([("none", [program, "-n"] + o), ("declared", declared)],
                                 corpus_path)
                print(f"| {' '.join(o) or 'none'} | {result['none'][0]:.3f} s "
                      f"| {result['declared'][0]:.3f} s "
                      f"| {result['declared'][0] / result['none'][0]:.3f} "
                      f"| {mib(result['declared'][1])} |")

        if corpus_path:
            print("\n## Formulas kept and stood in (TEXSIFT_MATH) on the corpus, against dropped")
            print("| options | drop | keep | ratio | placeholder | ratio |")
            print("|---|---|---|---|---|---|")
            for o in OPTION_SETS:
                result = measure([("drop", [program, "-n"] + o),
                                  ("keep", [{"TEXSIFT_MATH": "keep"}, program, "-n"] + o),
                                  ("placeholder", [{"TEXSIFT_MATH": "placeholder"}, program, "-n"] + o)],
                                 corpus_path)
                drop = result["drop"][0]
                print(f"| {' '.join(o) or 'none'} | {drop:.3f} s "
                      f"| {result['keep'][0]:.3f} s | {result['keep'][0] / drop:.3f} "
                      f"| {result['placeholder'][0]:.3f} s | {result['placeholder'][0] / drop:.3f} |")

        if corpus_path:
            print("\n## Learned macros (TEXSIFT_MACROS=1) on the corpus, against none learned")
            print("| options | off | on | ratio |")
            print("|---|---|---|---|")
            for o in OPTION_SETS:
                result = measure([("off", [program, "-n"] + o),
                                  ("on", [{"TEXSIFT_MACROS": "1"}, program, "-n"] + o)],
                                 corpus_path)
                off = result["off"][0]
                print(f"| {' '.join(o) or 'none'} | {off:.3f} s | {result['on'][0]:.3f} s "
                      f"| {result['on'][0] / off:.3f} |")

        print("\n## Pathological inputs under -l: time per MB against real prose and against "
              "the corpus under -l, and memory")
        prose_path = os.path.join(work, "real-prose.tex")
        fill(prose_path, 10 * mb, prose)
        n = 10 * mb
        cases = {
            "\\begin + 10 MB of newlines": b"\\begin" + b"\n" * n + b"{x}",
            "\\begin + 10 MB of blanks + {x}": b"\\begin" + b" " * n + b"{x}",
            "\\begin{ + 10 MB of newlines": b"\\begin{" + b"\n" * n,
            "a 10 MB comment line": b"%" + b"c" * n + b"\n",
            "a 10 MB word": b"w" * n + b"\n",
            "\\cite + 10 MB of {": b"\\cite" + b"{" * n,
            "10 MB after an unclosed $": b"$" + b"x + y = z " * (n // 10),
            "a 10 MB verbatim body": b"\\begin{verbatim}" + b"code line here\n" * (n // 15)
                                     + b"\\end{verbatim}\n",
            # Names are looked for (without -n): no file of that name opens.
            "\\input{ + a 10 MB name}": (b"\\input{" + b"n" * n + b"}\n", []),
            "\\includeonly and \\include of a 10 MB name":
                (b"\\includeonly{" + b"n" * n + b"}\\include{" + b"n" * n + b"}\n", []),
            "100,000 kept optional arguments nested, item:O": (b"\\item[" * 100000 + b"x"
                + b"]" * 100000 + b"\n", ["-n"], {"TEXSIFT_COMMANDS": "item:O"}),
            # Kept arguments 800,000 deep: past 100,000 open at once the rest
            # are plain control words, and where each closes is noted once.
            "800,000 kept arguments nested, emph:P": (b"\\emph{" * 800000 + b"x"
                + b"}" * 800000 + b"\n", ["-n"], {"TEXSIFT_COMMANDS": "emph:P"}),
            "10 MB of {} in a kept argument in another, emph:P": (b"\\emph{\\emph{"
                + b"{}" * (n // 2) + b"}}\n", ["-n"], {"TEXSIFT_COMMANDS": "emph:P"}),
            "100 MB in a kept argument never closed, emph:P": (b"\\emph{"
                + b"word and more text here\n" * (10 * n // 24), ["-n"],
                {"TEXSIFT_COMMANDS": "emph:P"}),
            # The most names one variable holds, all of one letter and of the
            # lengths of the control word, which is looked up among them.
            "10 MB of undeclared \\azq{x}, 16,000 names declared": (b"\\azq{x} " * (n // 8),
                ["-n"], {"TEXSIFT_COMMANDS": ",".join(
                    name + ":p" for name in map(letters_name, range(26, 16027)) if name != "azq")}),
        }
        reference = measure([("prose", [program, "-l", "-n"])], prose_path)["prose"]
        per_mb = reference[0] / (os.path.getsize(prose_path) / mb)
        print(f"Real prose (lines of the corpus without markup), 10 MB: {reference[0]:.3f} s, "
              f"{mib(reference[1])}")
        print("| input | time | per MB / prose | per MB / corpus | peak RSS |")
        print("|---|---|---|---|---|")
        for name, data in cases.items():
            # An environment of its own, when a case gives one, goes first.
            data, options, *env = data if isinstance(data, tuple) else (data, ["-n"])
            path = os.path.join(work, "pathological.tex")
            with open(path, "wb") as out:
                out.write(data)
            seconds, kib = measure([("t", env + [program, "-l"] + options)], path, runs=3)["t"]
            ratio = (seconds / (len(data) / mb)) / per_mb
            to_corpus = "n/a"
            if corpus_per_mb is not None:
                to_corpus = f"{(seconds / (len(data) / mb)) / corpus_per_mb:.1f}x"
            print(f"| {name} | {seconds:.3f} s | {ratio:.1f}x | {to_corpus} | {mib(kib)} |")

        print("\n## Start-up: one run on empty standard input, against cat </dev/null")
        empty = os.path.join(work, "empty")
        open(empty, "wb").close()
        startup = measure([("cat", [cat]), ("texsift", [program])], empty, runs=500)
        delta = (startup["texsift"][0] - startup["cat"][0]) * 1000
        print(f"cat {startup['cat'][0] * 1000:.2f} ms, texsift {startup['texsift'][0] * 1000:.2f} ms: "
              f"{delta:+.2f} ms; peak RSS {mib(startup['texsift'][1])}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
