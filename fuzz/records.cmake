# The device window's record decoders and entry checks (the coverage marks in gui come from
# graph.cmake).
if(TARGET gui)
    kestrova_add_fuzzer(records SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RecordsFuzz.cpp LIBS gui)
endif()
