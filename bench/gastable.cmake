# The data model's fixed-point number text against the bare standard conversion.
kestrova_add_bench(bench_gastable SOURCES bench_gastable.cpp LIBS datamodel)
