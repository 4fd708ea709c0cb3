# Warnings are errors in the project's own code (not in third-party headers).
function(mirotab_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wformat=2 -Werror)
endfunction()
