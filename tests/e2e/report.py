"""How every end-to-end script ends: its failures, the end of each program's output when there are any, and the
last line that the test runner matches ("ok", or the number of failures)."""

# Characters of a program's output shown after a failure: enough for its last few steps.
TAIL = 4000
# The first words of the sanitizers' reports in a program's output.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehavior")


def failed(checks):
    """The messages of the (passed, message) checks that did not pass."""
    return [message for passed, message in checks if not passed]


def finish(failures, outputs=()):
    """Prints the failures and, when there are any, the tail of each (name, text) output; returns the exit status."""
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        for name, text in outputs:
            print("---- %s\n%s" % (name, text[-TAIL:]))
    print("ok" if not failures else "%d failures" % len(failures))
    return 1 if failures else 0


def finish_checks(checks, outputs=()):
    """Prints each passed check, then ends as finish does with the failed ones."""
    for passed, message in checks:
        if passed:
            print("pass:", message)
    return finish(failed(checks), outputs)
