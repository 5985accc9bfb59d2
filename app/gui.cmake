# The windows, in layers that point one way; each library sees its own folder, the layers
# below it and the widget-free cores, so an include of a higher layer does not compile:
#   common   what every window shares: settings store, child and host interfaces, fields
#   views    the data-file window and the text window      (common)
#   devicewin  the device window                            (common, instrument)
#   shell    main window, start-up, options, about, splash  (views, devicewin)
# gui stands for all of them (the program, tests, benchmarks, fuzz targets).
set(_window_layers common views devicewin shell)
set(_window_dirs common views device shell)
foreach(layer dir IN ZIP_LISTS _window_layers _window_dirs)
    file(GLOB ${layer}_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
endforeach()

if(common_sources AND views_sources AND devicewin_sources AND shell_sources)
    add_library(common STATIC ${common_sources})
    set_target_properties(common PROPERTIES AUTORCC ON)
    target_include_directories(common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/common)
    # Every layer has the same Qt modules, so that all of them take the one precompiled header.
    target_link_libraries(common PUBLIC Qt6::Widgets Qt6::PrintSupport ZelToolHead)
    foreach(lib platform platformgui datamodel)
        if(TARGET ${lib})
            target_link_libraries(common PUBLIC ${lib})
        endif()
    endforeach()
    target_precompile_headers(common PRIVATE ${KESTROVA_WIDGET_HEADERS})

    add_library(views STATIC ${views_sources})
    target_include_directories(views PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/views)
    target_link_libraries(views PUBLIC common)

    add_library(devicewin STATIC ${devicewin_sources})
    target_include_directories(devicewin PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/device)
    target_link_libraries(devicewin PUBLIC common)
    if(TARGET instrument)
        target_link_libraries(devicewin PUBLIC instrument)
    endif()

    add_library(shell STATIC ${shell_sources})
    target_include_directories(shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/shell)
    target_link_libraries(shell PUBLIC views devicewin)

    foreach(layer views devicewin shell)
        target_precompile_headers(${layer} REUSE_FROM common)
    endforeach()

    add_library(gui INTERFACE)
    target_link_libraries(gui INTERFACE shell)
endif()
