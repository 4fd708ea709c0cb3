# Warnings are errors in the project's own code (not in third-party headers).
function(mirotab_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra $<IF:$<CXX_COMPILER_ID:GNU>,-Wshadow=local,-Wshadow> -Wnon-virtual-dtor -Wformat=2 -Werror)
endfunction()
