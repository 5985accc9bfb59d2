# The graph: painting a large device against reading and drawing its curves plainly, its
# repaint against drawing the reduced curves, and its autoscale against one pass over the
# values.
if(TARGET gui)
    kestrova_add_bench(bench_graph SOURCES bench_graph.cpp BigDevice.h ScanDraw.h LIBS gui datamodel)
endif()
