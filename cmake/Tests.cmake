# One GoogleTest executable per folder under tests/ (tests/web holds the browser tests instead).
# Each runs with HOME pointed at a fresh temporary folder (see tests/support/TestMain.cpp).

file(GLOB TAVRIN_TEST_SUPPORT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
add_library(tavrin_test_support STATIC ${TAVRIN_TEST_SUPPORT})
tavrin_link_shared(tavrin_test_support)
target_link_libraries(tavrin_test_support PUBLIC GTest::gtest tavrin_host)
target_include_directories(tavrin_test_support PUBLIC "${CMAKE_SOURCE_DIR}/tests/support")

# The counting operator new replaces the global one for a whole executable, so only the
# allocation tests (folders named *alloc) and the validator link it.
add_library(tavrin_counting_new STATIC "${CMAKE_SOURCE_DIR}/tests/support/heap/CountingNew.cpp")
target_include_directories(tavrin_counting_new PUBLIC "${CMAKE_SOURCE_DIR}/tests/support/heap")

file(GLOB TAVRIN_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*")
foreach(dir ${TAVRIN_TEST_DIRS})
    get_filename_component(area "${dir}" NAME)
    if(NOT IS_DIRECTORY "${dir}" OR area STREQUAL "support" OR area STREQUAL "web")
        continue()
    endif()
    file(GLOB area_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT area_sources)
        continue()
    endif()
    set(exe "tavrin_tests_${area}")
    add_executable(${exe} ${area_sources})
    tavrin_link_shared(${exe})
    target_link_libraries(${exe} PRIVATE tavrin_test_support)
    if(area MATCHES "alloc$" OR area STREQUAL "validator")
        # Linked whole: nothing references the replacement operators by name.
        target_link_libraries(${exe} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tavrin_counting_new>")
        target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/heap")
    endif()
    # The validator opens the hosted editor, so it brings the editor tests' own X server.
    if(area STREQUAL "validator")
        target_sources(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/tests/editor/XvfbSession.cpp")
        target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/tests/editor")
        target_link_libraries(${exe} PRIVATE X11)
        add_dependencies(${exe} tavrin-webview)
    endif()
    # The LV2 bundle, checked by Debian's LV2 tools and run by a lilv host.
    if(area STREQUAL "lv2")
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(TAVRIN_LILV REQUIRED IMPORTED_TARGET lilv-0)
        target_link_libraries(${exe} PRIVATE PkgConfig::TAVRIN_LILV)
        target_compile_definitions(${exe} PRIVATE
            TAVRIN_LV2_BUNDLE="${TAVRIN_LV2_BUNDLE}")
        add_dependencies(${exe} Tavrin_LV2)
    endif()
    # Tests that host the real plug-in need the bundle built first.
    add_dependencies(${exe} Tavrin_VST3)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endforeach()
