#!/usr/bin/env bash
# Says, for each suite that did not pass in the last ctest run, what ended it. Qt Test's per-function time
# limit prints a stack trace of the main thread and then aborts, which reads like a crash in whatever the
# main thread was doing at that moment; this tells the two apart. A suite near its CTest limit ends itself
# (tests/support/suitetimelimit.cpp); the running function's time against the suite's tells a hang from a
# slow machine.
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
    if (suiteLimit && functionLine != "")
        why = "its own time limit came near and it ended itself (not a crash): " functionLine \
            (functionMs * 2 > totalMs ? "; that one function took most of the suite'"'"'s time: it hung, and the stack trace shows on what" \
                                        : "; no one function held it: the whole suite ran slow, the machine was busy")
    else if (suiteLimit)
        why = "its own time limit came near and it ended itself (not a crash); see the stack trace below that line"
    else if (watchdog)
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
    suiteLimit = 0; functionLine = ""; functionMs = 0; totalMs = 0
    next
}
/^QUENARA SUITE TIME LIMIT: / { suiteLimit = 1 }
# Qt Test, on the signal: "<function> function time: 933ms, total time: 15000ms".
suiteLimit && functionLine == "" && / function time: [0-9]+ms, total time: [0-9]+ms/ {
    functionLine = $0
    sub(/^[ \t]+/, "", functionLine)
    match($0, /function time: [0-9]+/); functionMs = substr($0, RSTART + 15, RLENGTH - 15) + 0
    match($0, /total time: [0-9]+/); totalMs = substr($0, RSTART + 12, RLENGTH - 12) + 0
}
/^Test Passed\./ { passed = 1 }
/Test function timed out/ { watchdog = 1 }
/^Totals: / { totals = 1 }
/^==[0-9]+==ERROR: |runtime error: |LeakSanitizer/ { sanitizer = 1 }
/^Received signal [0-9]+/ { if (signalNumber == "") signalNumber = $3 }
END { verdict() }
' "$log"
