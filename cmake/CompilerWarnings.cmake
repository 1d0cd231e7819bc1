# One set of warnings for every target of ours. They concern C and C++ only: the assembler units that
# embed data get no language warnings.
function(halcyra_set_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wpedantic>)
  if(HALCYRA_WERROR)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
  endif()
endfunction()
