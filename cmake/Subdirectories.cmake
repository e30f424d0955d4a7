# add_subdirectory_if_present(dir): adds dir when it holds a CMakeLists.txt.
function(add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# add_present_subdirectories(): adds every direct child folder that holds a CMakeLists.txt,
# in alphabetical order. Libraries may name each other before they are defined.
function(add_present_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vantelor_add_test(name SOURCES ... LIBS ... [PROPERTIES ...]): one GoogleTest executable
# registered with CTest through vantelor_discover_tests.
function(vantelor_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE test_support_main ${T_LIBS} GTest::gtest GTest::gmock)
  vantelor_discover_tests(${name} PROPERTIES ${T_PROPERTIES})
endfunction()

# vantelor_discover_tests(target [TEST_PREFIX prefix] [ENVIRONMENT VAR=value...] [PROPERTIES ...]):
# registers the target's GoogleTest cases. Every case runs offscreen under a UTF-8 locale, whatever
# the caller's environment, with the given variables besides.
#
# The variables are set once the cases are discovered, as environment modifications: a list
# handed through gtest_discover_tests's PROPERTIES is split apart on its way into the generated
# script, and an ENVIRONMENT given there would replace the common variables rather than add to them.
function(vantelor_discover_tests target)
  cmake_parse_arguments(D "" "TEST_PREFIX" "ENVIRONMENT;PROPERTIES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}_${D_TEST_PREFIX}TESTS" tests)
  gtest_discover_tests(${target} TEST_PREFIX "${D_TEST_PREFIX}" TEST_LIST ${tests} DISCOVERY_TIMEOUT 60
    PROPERTIES ${D_PROPERTIES})

  set(modifications "LANG=set:C.UTF-8" "LC_ALL=set:C.UTF-8" "QT_QPA_PLATFORM=set:offscreen")
  foreach(assignment IN LISTS D_ENVIRONMENT)
    string(REGEX REPLACE "^([^=]+)=" "\\1=set:" modification "${assignment}")
    list(APPEND modifications "${modification}")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${tests}_environment.cmake")
  file(WRITE "${script}"
    "if(DEFINED ${tests})\n"
    "  set_tests_properties(\${${tests}} PROPERTIES ENVIRONMENT_MODIFICATION [==[${modifications}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
