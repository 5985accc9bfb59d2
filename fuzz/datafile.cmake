# The data-file reader: any bytes load cleanly or fail with the reader's error.
kestrova_add_fuzzer(datafile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataFileFuzz.cpp LIBS datamodel)

# The fuzzer can only steer by the reader's own branches when the library carries coverage
# marks; the sanitizer runtime of such a build answers them in every other program.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ENABLE_SANITIZERS)
    target_compile_options(datamodel PRIVATE -fsanitize=fuzzer-no-link)
endif()
