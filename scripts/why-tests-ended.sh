#!/usr/bin/env bash
# Says, for each suite that did not pass in the last ctest run, what ended it. Qt Test's per-function time
# limit prints a stack trace of the main thread and then aborts, which reads like a crash in whatever the
# main thread was doing at that moment; this tells the two apart.
#
#   scripts/why-tests-ended.sh [build folder]      (default: build)
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
log=${1:-build}/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0

awk '
function verdict() {
    if (name == "" || passed)
        return
    if (watchdog)
        why = "Qt Test'"'"'s time limit for one function (QTEST_FUNCTION_TIMEOUT) ended it, not a crash: the stack trace shows where the main thread was waiting"
    else if (sanitizer)
        why = "a sanitizer report"
    else if (signalNumber != "")
        why = "a crash: signal " signalNumber
    else if (!totals)
        why = "it never finished: the suite'"'"'s own time limit (ctest TIMEOUT) or a kill from outside ended it"
    else
        why = "a failed check (see FAIL! above)"
    printf "%s: %s\n", name, why
}
/^[0-9]+\/[0-9]+ Testing: / {
    verdict()
    name = $3; passed = 0; watchdog = 0; totals = 0; sanitizer = 0; signalNumber = ""
    next
}
/^Test Passed\./ { passed = 1 }
/Test function timed out/ { watchdog = 1 }
/^Totals: / { totals = 1 }
/^==[0-9]+==ERROR: |runtime error: |LeakSanitizer/ { sanitizer = 1 }
/^Received signal [0-9]+/ { if (signalNumber == "") signalNumber = $3 }
END { verdict() }
' "$log"
