"""python -m texsift: the command line, on the module.

    python -m texsift [ -clnstw ] [ -e environment-list ] [ filename[.tex] ... ]

The same arguments, environment (TEXINPUT, TEXINPUTS, TEXSIFT_COMMANDS,
TEXSIFT_ENVIRONMENTS), standard input and
output, messages and exit status as the program texsift. The text is
written once the run is over, and the messages after it: where both go to
one terminal they come after the text rather than among it.
"""

import os
import signal
import sys

import texsift


def _write(fd, data):
    """Writes data whole to a file descriptor, unbuffered; False when that
    fails."""
    view = memoryview(data)
    try:
        while view:
            view = view[os.write(fd, view):]
    except OSError:
        return False
    return True


def _fail(result):
    _write(2, result.stderr)
    return 1


def _usage(name):
    if _write(1, os.fsencode(texsift.usage_text(name))):
        return 0
    _write(2, os.fsencode(f"{name}: error: write error on standard output\n"))
    return 1


def main(argv):
    """Runs the command line on argv (the arguments after the program's
    name) and gives its exit status."""
    line = texsift.parse_command_line(["texsift", *argv])
    options = dict(line.options, commands=os.environ.get("TEXSIFT_COMMANDS"),
                   extra_ignore=os.environ.get("TEXSIFT_ENVIRONMENTS"), _environment=True)
    name = options["program_name"]

    # The search path is judged before the options, the ignore list after:
    # an empty run with the default list judges the first, with the
    # options' list both.
    search_path = texsift.filter(b"", program_name=name)
    if search_path.status:
        return _fail(search_path)
    if line.usage:
        return _usage(name)
    # The ignore list, then the declared commands.
    ignore_list = texsift._run("text", [b""], None, **options)
    if ignore_list.status:
        return _fail(ignore_list)

    # The text is for standard output, which therefore is no input.
    if line.files:
        result = texsift._run("files", [os.fsencode(f) for f in line.files], None, **options,
                              _standard_output=True)
    elif os.isatty(0):
        return _usage(name)
    else:
        result = texsift._run("stdin", [], None, **options, _standard_output=True)

    warnings = b"".join(os.fsencode(w.line) for w in result.warnings)
    error = result.stderr[len(warnings):]
    status = result.status
    if not _write(1, result.text):
        # Text that could not be written is reported first, then what ended
        # the run.
        error = os.fsencode(f"{name}: error: write error on standard output\n") + error
        status = 1
    _write(2, warnings + error)
    return status


if __name__ == "__main__":
    # A closed pipe ends the process by its signal, as it ends the program.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(main(sys.argv[1:]))
