kestrova_add_fuzzer(charstobuffer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/charstobuffer.cpp LIBS Vt31link Qt6::Core)
