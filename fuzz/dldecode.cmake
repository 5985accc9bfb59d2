kestrova_add_fuzzer(dldecode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dldecode.cpp LIBS vt31linkobj)
