# Command-line tools. The headless host is shared with the tests that load the real VST3.

file(GLOB TAVRIN_HOST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/host/*.cpp")
add_library(tavrin_host STATIC ${TAVRIN_HOST_SOURCES})
tavrin_link_shared(tavrin_host)
target_include_directories(tavrin_host PUBLIC "${CMAKE_SOURCE_DIR}/tools/host")
target_compile_definitions(tavrin_host PUBLIC TAVRIN_VST3_BUNDLE="${TAVRIN_VST3_BUNDLE}")

# Everything of tavrin-render but its main(): the render, the demo phrase generator and the
# resampler, linked by the tool and by its tests.
file(GLOB TAVRIN_RENDER_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/render/*.cpp")
list(FILTER TAVRIN_RENDER_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(tavrin_render_core STATIC ${TAVRIN_RENDER_SOURCES})
tavrin_link_shared(tavrin_render_core)
target_link_libraries(tavrin_render_core PUBLIC tavrin_host)
target_include_directories(tavrin_render_core PUBLIC "${CMAKE_SOURCE_DIR}/tools/render")

add_executable(tavrin-render "${CMAKE_SOURCE_DIR}/tools/render/main.cpp")
tavrin_link_shared(tavrin-render)
target_link_libraries(tavrin-render PRIVATE tavrin_render_core)
add_dependencies(tavrin-render Tavrin_VST3)

# The render tests (tests/render) link the tool's code and run the built binary as a subprocess.
# Their target is made later by Tests.cmake, so this wiring waits until the whole project is read.
function(tavrin_wire_render_tests)
    if(TARGET tavrin_tests_render)
        target_link_libraries(tavrin_tests_render PRIVATE tavrin_render_core)
        target_compile_definitions(tavrin_tests_render PRIVATE TAVRIN_RENDER_EXE="$<TARGET_FILE:tavrin-render>")
        add_dependencies(tavrin_tests_render tavrin-render)
    endif()
    # The show tests sing the demo phrase through every factory show; they and the pipeline's key
    # tests sing generated melodies with the demo's voice (tools/render/SungLine.h), and the
    # Standalone's input test sings the same phrase into its capture device.
    foreach(tests tavrin_tests_show tavrin_tests_pipeline tavrin_tests_editor)
        if(TARGET ${tests})
            target_link_libraries(${tests} PRIVATE tavrin_render_core)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tavrin_wire_render_tests)

# The measuring half of `make host-check` (tools/host-check): reads what Ardour exported.
add_executable(tavrin-host-check "${CMAKE_SOURCE_DIR}/tools/host-check/Analyse.cpp")
tavrin_link_shared(tavrin-host-check)
