# The data-file window's views: every cell through the table services, the graph painted into
# a small picture.
if(TARGET gui)
    kestrova_add_fuzzer(graph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GraphFuzz.cpp LIBS gui datamodel)
    # Coverage marks in the graph as in the data model (see datafile.cmake).
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ENABLE_SANITIZERS)
        # On every window layer: they share one precompiled header, built with the same flags.
        foreach(layer common views devicewin shell)
            target_compile_options(${layer} PRIVATE -fsanitize=fuzzer-no-link)
        endforeach()
    endif()
endif()
