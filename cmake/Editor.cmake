# The editor's web-view helper: a small GTK/WebKitGTK program that the plug-in starts in its own
# process (GTK never runs inside the host). It is not linked into the plug-in; it ships beside the
# plug-in binary (inside the VST3 and LV2 bundles, next to the Standalone) where the plug-in looks for it.

find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVRIN_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_executable(tavrin-webview "${CMAKE_SOURCE_DIR}/source/editor/webview-host/main.c")
target_link_libraries(tavrin-webview PRIVATE PkgConfig::TAVRIN_WEBKIT X11)
# Built beside the test executables, which look for it next to themselves.
set_target_properties(tavrin-webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")

# The editor code uses dladdr to find the binary it lives in.
target_link_libraries(Tavrin PRIVATE ${CMAKE_DL_LIBS})

foreach(format VST3 LV2 Standalone)
    if(TARGET Tavrin_${format})
        add_dependencies(Tavrin_${format} tavrin-webview)
        add_custom_command(TARGET Tavrin_${format} POST_BUILD
            COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:tavrin-webview>" "$<TARGET_FILE_DIR:Tavrin_${format}>/"
            VERBATIM)
    endif()
endforeach()

# The editor's tests run the helper and the Standalone and take screenshots with Xlib. Their target
# is made later (cmake/Tests.cmake), so this runs once the whole directory is configured.
function(tavrin_editor_test_setup)
    if(TARGET tavrin_tests_editor)
        add_dependencies(tavrin_tests_editor tavrin-webview)
        target_link_libraries(tavrin_tests_editor PRIVATE X11)
        target_compile_definitions(tavrin_tests_editor PRIVATE
            TAVRIN_PAGE_LIST="${CMAKE_BINARY_DIR}/generated/web-resources.txt"
            TAVRIN_ASSET_MANIFEST="${CMAKE_SOURCE_DIR}/web/tvr-assets.json")
        # The LV2 editor test opens the bundle's own binary as a host does.
        if(TARGET Tavrin_LV2)
            add_dependencies(tavrin_tests_editor Tavrin_LV2)
            target_compile_definitions(tavrin_tests_editor PRIVATE TAVRIN_LV2_BUNDLE="${TAVRIN_LV2_BUNDLE}")
            target_link_libraries(tavrin_tests_editor PRIVATE ${CMAKE_DL_LIBS})
        endif()
        if(TARGET Tavrin_Standalone)
            add_dependencies(tavrin_tests_editor Tavrin_Standalone)
            target_compile_definitions(tavrin_tests_editor PRIVATE TAVRIN_STANDALONE_PATH="$<TARGET_FILE:Tavrin_Standalone>")
        endif()
    endif()
endfunction()
cmake_language(DEFER CALL tavrin_editor_test_setup)
