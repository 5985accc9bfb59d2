kestrova_add_fuzzer(verinfo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/verinfo.cpp LIBS platform)
