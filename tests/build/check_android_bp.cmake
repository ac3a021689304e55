# Compares the source lists of Android.bp's modules with those of the CMake
# targets that build the same thing, each in a configuration of its own:
#   libandroid_zelm (android)       = android_zelm + zelm_core, ZELM_DEVICE=ON
#   libandroid_zelm_tests (host)    = zelm_unit_tests + zelm_test_support + zelm_core
#   libandroid_zelm_tests (android) = the same list: both take the host seam
# CMake's lists come from a fresh configure of SOURCE_DIR in WORK_DIR through
# the file API (the targets' compiled sources, as CMake resolved them);
# Android.bp's from scripts/android_bp.awk (defaults and target-specific srcs
# included). Fails naming every file that is in one list and not the other.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DAWK=awk -P check_android_bp.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR WORK_DIR GENERATOR AWK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "set -D${var}=")
  endif()
endforeach()

# configure_sources(OUT NAME TARGETS... -- CACHE_ARGS...): the compiled sources
# of TARGETS in a configuration of the source tree with CACHE_ARGS.
function(configure_sources out name)
  set(targets)
  set(cache_args)
  set(in_args FALSE)
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "--")
      set(in_args TRUE)
    elseif(in_args)
      list(APPEND cache_args ${arg})
    else()
      list(APPEND targets ${arg})
    endif()
  endforeach()

  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/.cmake/api/v1/query/codemodel-v2 "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir} -G ${GENERATOR} ${cache_args}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the ${name} build failed:\n${log}")
  endif()

  file(GLOB index ${dir}/.cmake/api/v1/reply/index-*.json)
  list(LENGTH index n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "the ${name} build left ${n} file API indexes")
  endif()
  file(READ ${index} json)
  string(JSON codemodel_file GET "${json}" reply codemodel-v2 jsonFile)
  file(READ ${dir}/.cmake/api/v1/reply/${codemodel_file} codemodel)
  string(JSON target_count LENGTH "${codemodel}" configurations 0 targets)
  math(EXPR last "${target_count} - 1")

  set(sources)
  set(found)
  foreach(i RANGE ${last})
    string(JSON target_name GET "${codemodel}" configurations 0 targets ${i} name)
    if(NOT target_name IN_LIST targets)
      continue()
    endif()
    list(APPEND found ${target_name})
    string(JSON target_file GET "${codemodel}" configurations 0 targets ${i} jsonFile)
    file(READ ${dir}/.cmake/api/v1/reply/${target_file} target)
    string(JSON source_count LENGTH "${target}" sources)
    math(EXPR last_source "${source_count} - 1")
    foreach(j RANGE ${last_source})
      # Headers listed with a target are not compiled: no compile group.
      string(JSON group ERROR_VARIABLE no_group GET "${target}" sources ${j} compileGroupIndex)
      if(no_group)
        continue()
      endif()
      string(JSON path GET "${target}" sources ${j} path)
      list(APPEND sources ${path})
    endforeach()
  endforeach()
  foreach(t IN LISTS targets)
    if(NOT t IN_LIST found)
      message(FATAL_ERROR "the ${name} build has no target ${t}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# bp_sources(OUT MODULE TARGET): Android.bp's srcs of MODULE for TARGET.
function(bp_sources out module target)
  execute_process(
    COMMAND ${AWK} -f ${SOURCE_DIR}/scripts/android_bp.awk
            -v module=${module} -v target=${target} -v prop=srcs
            ${SOURCE_DIR}/Android.bp
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "reading Android.bp failed: ${err}")
  endif()
  string(STRIP "${text}" text)
  string(REPLACE "\n" ";" list "${text}")
  set(unique ${list})
  list(REMOVE_DUPLICATES unique)
  list(LENGTH list n)
  list(LENGTH unique n_unique)
  if(NOT n EQUAL n_unique)
    message(SEND_ERROR "Android.bp's ${module} (${target}) names a source twice")
  endif()
  list(SORT unique)
  set(${out} ${unique} PARENT_SCOPE)
endfunction()

set(failed FALSE)
# compare(BP_MODULE BP_TARGET BP_LIST CMAKE_WHAT CMAKE_LIST)
function(compare module target bp what cmake)
  set(only_bp ${bp})
  if(cmake)
    list(REMOVE_ITEM only_bp ${cmake})
  endif()
  set(only_cmake ${cmake})
  if(bp)
    list(REMOVE_ITEM only_cmake ${bp})
  endif()
  if(only_bp OR only_cmake OR NOT bp)
    string(REPLACE ";" "\n  " a "${only_cmake}")
    string(REPLACE ";" "\n  " b "${only_bp}")
    message(SEND_ERROR "Android.bp's ${module} (${target}) and ${what} differ\n"
      " in CMake only:\n  ${a}\n in Android.bp only:\n  ${b}")
    set(failed TRUE PARENT_SCOPE)
  else()
    list(LENGTH bp n)
    message(STATUS "${module} (${target}): the ${n} sources of ${what}")
  endif()
endfunction()

configure_sources(device_sources device android_zelm zelm_core
  -- -DZELM_DEVICE=ON -DZELM_TESTS=OFF)
configure_sources(test_sources host zelm_unit_tests zelm_test_support zelm_core
  -- -DZELM_DEVICE=OFF -DZELM_TESTS=ON -DZELM_BENCHMARKS=OFF -DZELM_FUZZ=OFF)

bp_sources(bp_library libandroid_zelm android)
bp_sources(bp_tests_host libandroid_zelm_tests host)
bp_sources(bp_tests_android libandroid_zelm_tests android)

compare(libandroid_zelm android "${bp_library}"
  "CMake's android_zelm + zelm_core (ZELM_DEVICE=ON)" "${device_sources}")
compare(libandroid_zelm_tests host "${bp_tests_host}"
  "CMake's zelm_unit_tests + zelm_test_support + zelm_core" "${test_sources}")
compare(libandroid_zelm_tests android "${bp_tests_android}"
  "CMake's zelm_unit_tests + zelm_test_support + zelm_core" "${test_sources}")
if(failed)
  message(FATAL_ERROR "Android.bp's source lists are not CMake's")
endif()
