# Runs the tick replay of both sides over the same inputs and fails, with the
# first differing lines, when their results part.
#   FILES, MEMORY  the two replay programs
#   CORPUS         saved inputs (a directory; more may follow, ';'-separated)
#   GENERATE       generated inputs besides, made from seed 1
#   MEMORY_SEED    another seed for the in-memory side's generated inputs (the
#                  self-check: the comparison must then fail)
#   WORK_DIR       where the results go
#   EMULATOR       what runs the programs in a cross build (qemu-arm), or empty
file(MAKE_DIRECTORY ${WORK_DIR})
set(FILES_SEED 1)
if(NOT DEFINED MEMORY_SEED)
  set(MEMORY_SEED 1)
endif()
foreach(side FILES MEMORY)
  execute_process(COMMAND ${EMULATOR} ${${side}} ${WORK_DIR}/${side}.txt --generate ${GENERATE} ${${side}_SEED} ${CORPUS}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the ${side} replay failed: ${rc}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/FILES.txt ${WORK_DIR}/MEMORY.txt
                RESULT_VARIABLE differ)
file(STRINGS ${WORK_DIR}/FILES.txt files_lines)
list(LENGTH files_lines n)
set(reports 0)
set(with_reports 0)
foreach(line IN LISTS files_lines)
  if(line MATCHES ": ([0-9]+) reports")
    math(EXPR reports "${reports} + ${CMAKE_MATCH_1}")
    if(CMAKE_MATCH_1 GREATER 0)
      math(EXPR with_reports "${with_reports} + 1")
    endif()
  endif()
endforeach()
if(NOT differ EQUAL 0)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} ${WORK_DIR}/FILES.txt ${WORK_DIR}/MEMORY.txt
                    OUTPUT_VARIABLE shown)
    string(SUBSTRING "${shown}" 0 3000 shown)
    message("${shown}")
  endif()
  message(FATAL_ERROR "in memory the inputs gave other results than over a fixture root "
                      "(${WORK_DIR}/FILES.txt and MEMORY.txt)")
endif()
message("${n} results, ${reports} reports (from ${with_reports} inputs): the same on both sides")
