# The table services: text export and cell lookup over a large device.
if(TARGET datamodel)
    kestrova_add_bench(bench_table SOURCES bench_table.cpp LIBS datamodel)
endif()
