# The warnings our own sources are built with, as an interface target linked PRIVATE by every target
# of ours, so they never reach a JUCE module's source. JUCE's recommended set, except that our
# switches over engines list the exceptions and let `default` cover the rest on purpose.
set(TAVRIN_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized -Wunused-parameter -Wsign-compare
    -Wsign-conversion -Wunreachable-code -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
    -Wno-ignored-qualifiers -Wredundant-decls -Wno-strict-overflow -Wshadow -Woverloaded-virtual -Wreorder
    -Wzero-as-null-pointer-constant)
add_library(tavrin_warnings INTERFACE)
target_compile_options(tavrin_warnings INTERFACE ${TAVRIN_WARNING_FLAGS})

# Nothing of ours reads floating-point exception flags or errno after a maths call, so the compiler
# may compute both sides of a select (and vectorise the loop) and inline sqrt; neither option
# changes a single result.
set(TAVRIN_MATHS_FLAGS -fno-trapping-math -fno-math-errno)
add_library(tavrin_maths_flags INTERFACE)
target_compile_options(tavrin_maths_flags INTERFACE ${TAVRIN_MATHS_FLAGS})
