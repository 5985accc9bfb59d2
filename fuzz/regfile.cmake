kestrova_add_fuzzer(regfile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/regfile.cpp LIBS platform)
