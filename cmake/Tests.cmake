# One GoogleTest executable per folder under tests/ (tests/web holds the browser tests instead).
# Each runs with HOME pointed at a fresh temporary folder (see tests/support/TestMain.cpp).

file(GLOB TAVRIN_TEST_SUPPORT CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/support/*.cpp")
add_library(tavrin_test_support STATIC ${TAVRIN_TEST_SUPPORT})
tavrin_link_shared(tavrin_test_support)
target_link_libraries(tavrin_test_support PUBLIC GTest::gtest tavrin_host)
target_include_directories(tavrin_test_support PUBLIC "${CMAKE_SOURCE_DIR}/tests/support")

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
    # Tests that host the real plug-in need the bundle built first.
    add_dependencies(${exe} Tavrin_VST3)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endforeach()
