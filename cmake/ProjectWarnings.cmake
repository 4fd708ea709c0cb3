# Warnings for the project's own code (not for third-party headers). They are errors only
# where the developers ask for it: the presets and CI turn MIROTAB_WARNINGS_AS_ERRORS on, a
# plain build (a user's Release build with another compiler version) only reports them.
option(MIROTAB_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's code as errors" OFF)

function(mirotab_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow> -Wnon-virtual-dtor -Wformat=2
    $<$<BOOL:${MIROTAB_WARNINGS_AS_ERRORS}>:-Werror>)
endfunction()
