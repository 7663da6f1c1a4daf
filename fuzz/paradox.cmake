# The import readers (Paradox tables and CSV) under libFuzzer. Their sources are compiled into the
# target itself so that they carry the fuzzer's coverage instrumentation; they need nothing of the
# engine but its headers.
file(GLOB FUZZ_PARADOX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/import/*.cpp)
velmoran_add_fuzzer(fuzz_paradox SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_paradox.cpp ${FUZZ_PARADOX_SOURCES})
