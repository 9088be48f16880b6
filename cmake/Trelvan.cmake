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

# trelvan_test(<name> LABEL <subsystem folder> SOURCES <...> LIBS <...> [TIMEOUT <s>] [PARTS <n> [TOGETHER]])
# One GoogleTest program registered with CTest, run headless, labelled by its subsystem. Its name
# begins with the subsystem folder's last part in lower case ("-" as "_"), so that ctest -R finds a
# subsystem's tests by one pattern. With PARTS the program is registered as n tests, <name>_<i>of<n>,
# each running every n-th of its test cases (GoogleTest's shards): a program whose cases mostly wait
# on a line's real time would otherwise keep a parallel run waiting for it alone. With TOGETHER as
# well, it is one test that runs the n parts side by side (cmake/run-parts.sh): for a program whose
# cases mostly wait (on real lines, on the program's own timers) and take a small share of a
# processor, so that its parts share one place of a parallel run instead of holding n.
function(trelvan_test name)
  cmake_parse_arguments(ARG "TOGETHER" "LABEL;TIMEOUT;PARTS" "SOURCES;LIBS" ${ARGN})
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
    trelvan_add_test(${name} "${ARG_LABEL}" ${ARG_TIMEOUT} "" ${name})
  elseif(ARG_TOGETHER)
    trelvan_add_test(${name} "${ARG_LABEL}" ${ARG_TIMEOUT} ""
      ${CMAKE_SOURCE_DIR}/cmake/run-parts.sh ${ARG_PARTS} $<TARGET_FILE:${name}>)
  else()
    math(EXPR last "${ARG_PARTS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      trelvan_add_test(${name}_${number}of${ARG_PARTS} "${ARG_LABEL}" ${ARG_TIMEOUT}
        "GTEST_TOTAL_SHARDS=${ARG_PARTS};GTEST_SHARD_INDEX=${index}" ${name})
    endforeach()
  endif()
endfunction()

# trelvan_add_test(<test> <label> <timeout> <environment> <command...>)
# A test run headless, with its label, time-out and cost, and the environment given besides.
function(trelvan_add_test test label timeout environment)
  add_test(NAME ${test} COMMAND ${ARGN})
  set(environment QT_QPA_PLATFORM=offscreen ${environment})
  set_tests_properties(${test} PROPERTIES
    LABELS "${label}"
    TIMEOUT ${timeout}
    ENVIRONMENT "${environment}")
  trelvan_test_cost(${test})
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
