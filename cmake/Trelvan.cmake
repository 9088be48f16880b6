# trelvan_library(<name> <sources...> [LIBS <libs...>] [PRIVATE_LIBS <libs...>])
# A subsystem's static library; the Trelvan executable links every one of them. LIBS are the
# libraries its headers need (users see them too), PRIVATE_LIBS those only its sources use.
function(trelvan_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_definitions(${name} PRIVATE TRELVAN_VERSION="${PROJECT_VERSION}")
  set_property(GLOBAL APPEND PROPERTY TRELVAN_LIBS ${name})
endfunction()

# trelvan_test(<name> LABEL <subsystem folder> SOURCES <...> LIBS <...> [TIMEOUT <s>] [PARTS <n>])
# One GoogleTest program registered with CTest, run headless, labelled by its subsystem. Its name
# begins with the subsystem folder's last part in lower case ("-" as "_"), so that ctest -R finds a
# subsystem's tests by one pattern. With PARTS the program is registered as n tests, <name>_<i>of<n>,
# each running every n-th of its test cases (GoogleTest's shards): a program whose cases mostly wait
# on a line's real time would otherwise keep a parallel run waiting for it alone.
function(trelvan_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;PARTS" "SOURCES;LIBS" ${ARGN})
  get_filename_component(prefix "${ARG_LABEL}" NAME)
  string(TOLOWER "${prefix}" prefix)
  string(REPLACE "-" "_" prefix "${prefix}")
  if(NOT name MATCHES "^${prefix}_")
    message(FATAL_ERROR "The test ${name} of ${ARG_LABEL}/ must be named ${prefix}_<what>")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    TRELVAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TRELVAN_RESOURCES_DIR="${TRELVAN_RESOURCES_DIR}")
  add_dependencies(${name} trelvan_resources)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_PARTS OR ARG_PARTS LESS 2)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      LABELS "${ARG_LABEL}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    trelvan_test_cost(${name})
    return()
  endif()
  math(EXPR last "${ARG_PARTS} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(part ${name}_${number}of${ARG_PARTS})
    add_test(NAME ${part} COMMAND ${name})
    set_tests_properties(${part} PROPERTIES
      LABELS "${ARG_LABEL}"
      TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_PARTS};GTEST_SHARD_INDEX=${index}")
    trelvan_test_cost(${part})
  endforeach()
endfunction()

# trelvan_test_cost(<name>)
# The test's cost from TRELVAN_TEST_COSTS (entries <name>=<seconds>), if it has one there: a parallel
# run starts the tests of higher cost first.
function(trelvan_test_cost name)
  foreach(entry ${TRELVAN_TEST_COSTS})
    if(entry MATCHES "^${name}=(.+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()
