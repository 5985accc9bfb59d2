# The text export against the table services: every file it writes is the table's cells
# (coverage marks in the data model come from datafile.cmake).
kestrova_add_fuzzer(export SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ExportFuzz.cpp LIBS datamodel)
