# The end of GoogleTest's summary when no case passed and every case that ran skipped: nothing follows the
# skipped cases but, where the program has disabled cases, the note that counts them. No list of failed cases
# and no sanitizer's report at exit may follow, so a pattern that matches is never a failure passed for a skip.
# Included by TpTesting.cmake (each program's skip pattern) and by the check of the pattern itself.
set(_tp_nl "\r?\n")
set(TP_GTEST_SKIP_PATTERN
    "\\[  PASSED  \\] 0 tests\\.${_tp_nl}\\[  SKIPPED \\] [0-9]+ tests?, listed below:${_tp_nl}(\\[  SKIPPED \\] [^\r\n]+${_tp_nl})+(${_tp_nl}  YOU HAVE [0-9]+ DISABLED TESTS?${_tp_nl}(${_tp_nl})?)?$")
unset(_tp_nl)
