# The graph: painting a large device against drawing its reduced curves, and its autoscale
# against one pass over the values.
if(TARGET gui)
    kestrova_add_bench(bench_graph SOURCES bench_graph.cpp BigDevice.h LIBS gui datamodel)
endif()
