# The data window: painting its table at the end of a large file against at its start, and
# opening a large file into a painted window against loading it and drawing its curves plainly.
if(TARGET gui AND TARGET datafilegen)
    kestrova_add_bench(bench_filewin SOURCES bench_filewin.cpp ScanDraw.h LIBS gui datafilegen)
endif()
