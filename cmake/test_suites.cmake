# One ctest test per googletest suite: velkin_add_test_suites(<target> NAME <list name>
#   [SUITES <regex>] [EXCLUDE <regex>] [ENVIRONMENT <VAR=value>...])
#
# Each test of the suite used to be a process of its own, and a process of the sanitizer build
# spends about a second before its test starts (the sanitizers register the program's globals, and
# at the end the leak check scans them), more than most tests themselves take. A suite's tests
# now run in one process: a fourth of the processes, the same tests, and a failure still names
# its test in the output.
#
# The suites are listed when ctest runs (as gtest_discover_tests' PRE_TEST mode does), from the
# program itself, so a new suite needs no change here. SUITES and EXCLUDE choose suites by their
# names (a parameterised suite's name holds its prefix: "Prefix/Suite").
function(velkin_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SUITES;EXCLUDE" "ENVIRONMENT")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_include.cmake")
  string(JOIN ";" environment ${arg_ENVIRONMENT})
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS \"${list_file}\" OR \"$<TARGET_FILE:${target}>\" IS_NEWER_THAN \"${list_file}\"
   OR \"${include_file}\" IS_NEWER_THAN \"${list_file}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\"
    \"-Dprogram=$<TARGET_FILE:${target}>\" \"-Dout=${list_file}\" \"-Dsuites=${arg_SUITES}\"
    \"-Dexclude=${arg_EXCLUDE}\" \"-Dworkdir=${CMAKE_CURRENT_BINARY_DIR}\"
    \"-Denvironment=${environment}\"
    -P \"${CMAKE_SOURCE_DIR}/cmake/test_suites_list.cmake\"
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    add_test(${arg_NAME}_NOT_LISTED \"${CMAKE_COMMAND}\" -E false)
    return()
  endif()
endif()
include(\"${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
