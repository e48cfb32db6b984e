# Command-line tools. The headless host is shared with the tests that load the real VST3.

file(GLOB TAVRIN_HOST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/host/*.cpp")
add_library(tavrin_host STATIC ${TAVRIN_HOST_SOURCES})
tavrin_link_shared(tavrin_host)
target_include_directories(tavrin_host PUBLIC "${CMAKE_SOURCE_DIR}/tools/host")
target_compile_definitions(tavrin_host PUBLIC TAVRIN_VST3_BUNDLE="${TAVRIN_VST3_BUNDLE}")

file(GLOB TAVRIN_RENDER_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/render/*.cpp")
add_executable(tavrin-render ${TAVRIN_RENDER_SOURCES})
tavrin_link_shared(tavrin-render)
target_link_libraries(tavrin-render PRIVATE tavrin_host)
add_dependencies(tavrin-render Tavrin_VST3)
