# Run by ctest (cmake/test_suites.cmake): writes `out`, the add_test rows of the suites that
# `program --gtest_list_tests` names, one test a suite.
execute_process(COMMAND "${program}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed (${listed}):\n${listing}")
endif()
set(rows "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Suite." or "Prefix/Suite.", perhaps followed by a
  # comment ("  # TypeParam = ..."); its tests' lines are indented.
  if(NOT line MATCHES "^([^ #][^ ]*)\\.( |$)")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if((suites AND NOT suite MATCHES "${suites}") OR (exclude AND suite MATCHES "${exclude}"))
    continue()
  endif()
  string(APPEND rows
    "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==]"
    " ENVIRONMENT [==[${environment}]==])\n")
endforeach()
file(WRITE "${out}" "${rows}")
