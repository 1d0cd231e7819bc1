# One set of warnings for every target of ours. They concern C and C++ only: the assembler units that
# embed data get no language warnings.
# Clang (the fuzz build) names GCC's -Wshadow=local differently.
function(halcyra_set_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(shadow -Wshadow-uncaptured-local)
  else()
    set(shadow -Wshadow=local)
  endif()
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra ${shadow} -Wnon-virtual-dtor -Wpedantic>)
  if(HALCYRA_WERROR)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-Werror>)
  endif()
endfunction()
