# Trace counters in a real JVM: a scenario that reads the fixture root's trace
# marker, and scenarios of the main list run again with a marker laid in
# (run_jvm.sh, ZELM_E2E_TRACE_MARKER): the same log, the same checks.
add_jar(e2e_trace_scenarios
  SOURCES java/zelm/e2e/E2e.java java/zelm/e2e/TraceCountersScenario.java
  INCLUDE_JARS zelm_standins
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
get_target_property(trace_scenarios_jar e2e_trace_scenarios JAR_FILE)

add_test(NAME e2e.trace-counters
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run_jvm.sh ${Java_JAVA_EXECUTABLE}
          ${trace_scenarios_jar}:${standins_jar} $<TARGET_FILE:android_zelm>
          zelm.e2e.TraceCountersScenario ${CMAKE_CURRENT_SOURCE_DIR}/expected/none.log
          "e2e trace-counters: passed")
set_tests_properties(e2e.trace-counters PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL: ")

# NAME MAIN_CLASS STANDIN_TARGET EXPECTED_LOG, as e2e_scenario takes them.
set(traced_scenarios
  "natives NativesScenario zelm_standins none.log"
  "second-monitor SecondMonitorScenario zelm_standins none.log"
  "control ControlScenario zelm_standins none.log"
  "callback-throws CallbackThrowsScenario zelm_standins none.log"
  "missing-callback MissingCallbackScenario e2e_no_callback missing-callback.log")
foreach(entry ${traced_scenarios})
  separate_arguments(args UNIX_COMMAND "${entry}")
  list(GET args 0 name)
  list(GET args 1 main)
  list(GET args 2 standin)
  list(GET args 3 expected)
  get_target_property(jar ${standin} JAR_FILE)
  add_test(NAME e2e.traced.${name}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run_jvm.sh ${Java_JAVA_EXECUTABLE}
            ${scenarios_jar}:${jar} $<TARGET_FILE:android_zelm> zelm.e2e.${main}
            ${CMAKE_CURRENT_SOURCE_DIR}/expected/${expected} "e2e ${name}: passed")
  set_tests_properties(e2e.traced.${name} PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL: "
    ENVIRONMENT ZELM_E2E_TRACE_MARKER=1)
endforeach()

# The test build with one board row and one counter more, in a real JVM: the
# row its description gives is the one its constants name.
add_jar(e2e_patched_scenario
  SOURCES java/zelm/e2e/E2e.java java/zelm/e2e/PatchedRowScenario.java
  INCLUDE_JARS zelm_standins
  OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
get_target_property(patched_scenario_jar e2e_patched_scenario JAR_FILE)
add_test(NAME e2e.patched-row
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/run_patched.sh ${Java_JAVA_EXECUTABLE}
          ${patched_scenario_jar}:${standins_jar} $<TARGET_FILE:android_zelm_patched>
          ${CMAKE_CURRENT_SOURCE_DIR}/expected/none.log)
set_tests_properties(e2e.patched-row PROPERTIES FAIL_REGULAR_EXPRESSION "FAIL: ")
