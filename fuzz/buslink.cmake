# The bus reply check and decoder, and the station's request splitter, over arbitrary bytes.
kestrova_add_fuzzer(buslink SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/buslink.cpp
    LIBS instrument vt31simlib)
