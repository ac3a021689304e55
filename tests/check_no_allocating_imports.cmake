# Fails when LIBRARY needs from other libraries (nm -D --undefined-only) a call
# that may take heap memory: the allocator itself, operator new, stdio streams
# opened on a file, the scanf family (glibc's gathers a long number in a heap
# buffer), strdup and the like. The library reads its nodes into stack
# buffers and scans them itself; none of these may come back into it.
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(imports)
set(found)
foreach(line IN LISTS lines)
  # "                 U <name>[@version]"
  if(line MATCHES "^ *[A-Za-z] ([^@ ]+)")
    set(name "${CMAKE_MATCH_1}")
    list(APPEND imports "${name}")
    if(name MATCHES "^(malloc|calloc|realloc|reallocarray|free|posix_memalign|aligned_alloc|memalign|valloc|_Znw.*|_Zna.*|fopen|fopen64|fdopen|freopen|open_memstream|getline|getdelim|strdup|strndup|asprintf|vasprintf|(__isoc99_|__isoc23_)?v?[fs]?scanf)$")
      list(APPEND found "${name}")
    endif()
  endif()
endforeach()
if(found)
  string(REPLACE ";" "\n  " got "${found}")
  message(FATAL_ERROR "the library imports calls that may allocate:\n  ${got}")
endif()
if(NOT imports)
  message(FATAL_ERROR "no imports read from ${LIBRARY}: nm gave\n${out}")
endif()
message(STATUS "imports: ${imports}")
