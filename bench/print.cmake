# Printing: the graph of a large device to PDF through the data window, against printing the
# same page (head, legend, axes, curves and symbols) plainly onto the same printer (time and
# file size).
if(TARGET gui)
    kestrova_add_bench(bench_print SOURCES bench_print.cpp BigDevice.h LIBS gui datamodel)
endif()
