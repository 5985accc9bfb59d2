# The device window's login against the simulated instrument, paced as a 38400 baud line.
if(TARGET gui AND TARGET vt31sim)
    kestrova_add_bench(bench_device SOURCES bench_device.cpp LIBS gui)
    add_dependencies(bench_device vt31sim)
    target_compile_definitions(bench_device PRIVATE
        KESTROVA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
