# The data-file reader: any bytes load cleanly or fail with the reader's error.
kestrova_add_fuzzer(datafile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataFileFuzz.cpp LIBS datamodel)
