# gui: every window and dialog (shell, data views, device window). The only widget library.
file(GLOB gui_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/common/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/common/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/shell/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/*.qrc
    ${CMAKE_CURRENT_SOURCE_DIR}/views/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/views/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/views/*.qrc
    ${CMAKE_CURRENT_SOURCE_DIR}/device/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/device/*.h)
if(gui_sources)
    add_library(gui STATIC ${gui_sources})
    set_target_properties(gui PROPERTIES AUTORCC ON)
    target_precompile_headers(gui PRIVATE ${KESTROVA_WIDGET_HEADERS})
    target_include_directories(gui PUBLIC
        ${CMAKE_CURRENT_SOURCE_DIR}/common ${CMAKE_CURRENT_SOURCE_DIR}/shell
        ${CMAKE_CURRENT_SOURCE_DIR}/views ${CMAKE_CURRENT_SOURCE_DIR}/device)
    target_link_libraries(gui PUBLIC Qt6::Widgets Qt6::PrintSupport ZelToolHead)
    foreach(lib platform platformgui datamodel instrument)
        if(TARGET ${lib})
            target_link_libraries(gui PUBLIC ${lib})
        endif()
    endforeach()
endif()
