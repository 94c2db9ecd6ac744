"""The GIL is released while a document is filtered: other threads run
Python meanwhile, filters in several threads overlap, and their results are
those of a sequential run."""

import concurrent.futures
import sys
import threading

import texsift

BODY = b"Words, \\emph{more} words and $x^2$ math.\n\\begin{itemize}\\item one\\end{itemize}\n" * 12000


def test_other_threads_run_python_while_a_document_is_scanned():
    # A spinner counts while the main thread filters. The include= callable
    # notes the count when the scan meets \input{first} and \input{last};
    # between the two only the scanner runs. With the GIL held through the
    # scan, the spinner could not count there: the long switch interval
    # keeps it from taking the GIL at the callable's entry, since the scan
    # of BODY is far shorter than the interval.
    marks = {}
    count = [0]
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            count[0] += 1

    def include(name):
        marks.setdefault(name, count[0])
        return b""

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.5)
    spinner = threading.Thread(target=spin)
    spinner.start()
    try:
        # Long enough that even a fast scan gives the spinner its turn.
        r = texsift.filter(b"\\input{first}" + BODY * 40 + b"\\input{last}", include=include)
    finally:
        stop.set()
        spinner.join()
        sys.setswitchinterval(interval)
    assert r.status == 0
    assert marks["./last.tex"] > marks["./first.tex"]


def test_a_waiting_include_callable_does_not_hold_up_other_threads():
    # Thread A's callable waits until thread B has filtered a whole document,
    # then serves its file: both runs must complete.
    b_done = threading.Event()
    waited = []

    def slow(name):
        waited.append(b_done.wait(timeout=120))
        return b"Served."

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        a = pool.submit(texsift.filter, b"A \\input{ch1} end.", include=slow)
        b = pool.submit(lambda: (texsift.filter(BODY, include={"x.tex": b"X"}), b_done.set())[0])
        rb = b.result(timeout=120)
        ra = a.result(timeout=120)
    assert waited == [True]
    assert ra.text == b"A Served. end."
    assert rb.text == texsift.filter(BODY).text and rb.status == 0


def documents():
    docs = []
    for i in range(60):
        body = BODY[: 2000 * (i + 1)]
        docs.append((b"\\begin{document}\\include{c%d}" % (i % 7) + body + b"\\input{nope}$" * (i % 3),
                     {"c%d.tex" % k: b"Chapter %d \\cite{k} $y$.\n" % k for k in range(i % 7)}))
    return docs


def run_one(doc):
    source, files = doc
    as_map = texsift.filter(source, include=files, words=len(source) % 2 == 0)
    as_callable = texsift.filter(source, include=lambda n: files.get(n[2:]), cite=True)
    return [(r.text, r.stderr, r.status, [(w.kind, w.subject) for w in r.warnings])
            for r in (as_map, as_callable)]


def test_threads_give_the_results_of_a_sequential_run():
    docs = documents()
    sequential = [run_one(d) for d in docs]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(run_one, docs * 3))
    assert threaded == sequential * 3
    assert {s[0][2] for s in sequential} == {0, 1}  # both endings are among them
