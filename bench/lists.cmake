# The datalogger read-out against the simulated instrument on a line paced at 38400 baud.
if(TARGET vt31sim AND TARGET vt31simlib AND TARGET instrument)
    kestrova_add_bench(bench_readout SOURCES bench_readout.cpp LIBS instrument vt31simlib)
    add_dependencies(bench_readout vt31sim)
    target_compile_definitions(bench_readout PRIVATE KESTROVA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
