# The text window over the text export of a large data file: opening, finding and the memory.
if(TARGET gui AND TARGET datafilegen)
    kestrova_add_bench(bench_textwin SOURCES bench_textwin.cpp LIBS gui datafilegen)
endif()
