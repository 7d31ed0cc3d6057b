# Runs one scenario through print-dialog and compares what it did with what it should do.
#
#   cmake -DPROGRAM=print-dialog -DSCENARIO=NAME.scn -DEXPECTED=NAME.out -DEXAMPLES=dir -DBUNDLES=dir
#         -DWORK=dir -P run_scenario.cmake
#
# EXPECTED holds the scenario's whole expected standard output. Comment lines at the top of
# the scenario may say more:
#   # args: OPTIONS     the command line besides --script (default: none)
#   # exit: N           the expected exit status (default 0)
#   # stderr: TEXT      text that standard error must contain (may be given more than once)
#   # env: NAME=VALUE   an environment variable of the run (may be given more than once)
# Every run starts from the "C" locale with no LANGUAGE, whatever the machine's, so that what a scenario
# shows does not follow the language of the machine it runs on; `# env:` sets a scenario's own.
# In args and stderr, @EXAMPLES@, @BUNDLES@, @WORK@ and @SCENARIO@ stand for those paths, and @TESTS@ for
# the folder that holds the scenario (and the files it reads beside it).
cmake_minimum_required(VERSION 3.25)

foreach(variable PROGRAM SCENARIO EXPECTED EXAMPLES BUNDLES WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "run_scenario.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(name ${SCENARIO} NAME_WE)
get_filename_component(tests ${SCENARIO} DIRECTORY)
set(expected_file ${EXPECTED})
if(NOT EXISTS ${expected_file})
  message(FATAL_ERROR "${name}: no expected output ${expected_file}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(substitute text out)
  string(REPLACE "@EXAMPLES@" "${EXAMPLES}" text "${text}")
  string(REPLACE "@BUNDLES@" "${BUNDLES}" text "${text}")
  string(REPLACE "@WORK@" "${WORK}" text "${text}")
  string(REPLACE "@SCENARIO@" "${SCENARIO}" text "${text}")
  string(REPLACE "@TESTS@" "${tests}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(arguments "")
set(expected_exit 0)
set(expected_errors "")
set(environment --unset=LANGUAGE --unset=LC_ALL --unset=LC_MESSAGES LANG=C)
file(STRINGS ${SCENARIO} header REGEX "^# (args|exit|stderr|env):")
foreach(line IN LISTS header)
  if(line MATCHES "^# args: *(.*)$")
    # Split before the paths go in: a path may hold spaces.
    separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_1}")
    foreach(argument IN LISTS value)
      substitute("${argument}" argument)
      list(APPEND arguments "${argument}")
    endforeach()
  elseif(line MATCHES "^# exit: *([0-9]+) *$")
    set(expected_exit ${CMAKE_MATCH_1})
  elseif(line MATCHES "^# stderr: *(.*)$")
    substitute("${CMAKE_MATCH_1}" value)
    list(APPEND expected_errors "${value}")
  elseif(line MATCHES "^# env: *([A-Za-z_][A-Za-z0-9_]*=.*)$")
    list(APPEND environment "${CMAKE_MATCH_1}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment} ${PROGRAM} ${arguments} --script ${SCENARIO}
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)

file(READ ${expected_file} expected)
set(failures "")
if(NOT output STREQUAL expected)
  file(WRITE ${WORK}/actual.out "${output}")
  execute_process(COMMAND diff -u ${expected_file} ${WORK}/actual.out OUTPUT_VARIABLE difference)
  string(APPEND failures "standard output differs from ${expected_file}:\n${difference}\n")
endif()
if(NOT status STREQUAL expected_exit)
  string(APPEND failures "exit status ${status}, expected ${expected_exit}\n")
endif()
foreach(text IN LISTS expected_errors)
  string(FIND "${errors}" "${text}" found)
  if(found EQUAL -1)
    string(APPEND failures "standard error lacks \"${text}\"\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${name}: ${failures}standard error was:\n${errors}")
endif()
