# The data-file window's views: every cell through the table services, the graph painted into
# a small picture.
if(TARGET gui)
    kestrova_add_fuzzer(graph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GraphFuzz.cpp LIBS gui datamodel)
    # Coverage marks in the graph as in the data model (see datafile.cmake).
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ENABLE_SANITIZERS)
        target_compile_options(gui PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endif()
