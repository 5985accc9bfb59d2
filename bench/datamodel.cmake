kestrova_add_bench(bench_datamodel SOURCES bench_datamodel.cpp LIBS datamodel datafilegen Qt6::Core)
