# View tests: QML loaded in a real engine on the offscreen platform with software rendering.
#
#   wexlobar_view_test_folder(<folder> <view module targets...>)
#
# Every tests/<folder>/*_test.cpp goes into <folder>_tests, which runs on a QGuiApplication
# (tests/support/QmlTestHarnessMain.cpp), links the QML test harness and the given view
# modules, and saves its snapshots under <build>/tests/view-snapshots.

add_library(wexlobar_view_test_support STATIC
  ${PROJECT_SOURCE_DIR}/tests/support/QmlTestHarness.h
  ${PROJECT_SOURCE_DIR}/tests/support/QmlTestHarness.cpp)
target_link_libraries(wexlobar_view_test_support PUBLIC wexlobar_test_support wexlobar_ui Qt6::Quick Qt6::Test)

function(wexlobar_view_test_folder folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/QmlTestHarnessMain.cpp)
  target_link_libraries(${target} PRIVATE wexlobar_view_test_support ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120
    ENVIRONMENT "WEXLOBAR_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
