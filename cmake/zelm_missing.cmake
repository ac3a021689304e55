# zelm_missing(NAME WHAT PACKAGES): stands in for targets whose library is not
# on this machine. The configure goes on, so the targets that do not need it
# (the library and the workbench) build by name; building everything fails
# with the package to install instead of quietly leaving the targets out.
# Nothing is cached: the next configure looks for the library again.
function(zelm_missing name what packages)
  message(STATUS "${what} not found: ${name} is not built (install Debian's ${packages}; "
                 "scripts/setup.sh host does)")
  add_custom_target(${name} ALL
    COMMAND ${CMAKE_COMMAND} -E echo
            "${name} needs ${what}: install Debian's ${packages} (sh scripts/setup.sh host), then configure again"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endfunction()
