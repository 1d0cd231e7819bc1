# One static library per module (halcyra_<name>), declared lowest first in src/CMakeLists.txt:
#
#   halcyra_module(<name> [FOLDER <folder>] [LIST <variable>] [USES <module>...]
#                  [PUBLIC <library>...] [PRIVATE <library>...])
#
# The sources are what src/<folder>/sources.cmake (folder: the name) appends to <variable> (default
# HALCYRA_SOURCES); a folder may feed two libraries through two variables. USES names the modules whose
# headers this one includes; each must be declared before it, so modules cannot form a cycle. PUBLIC
# names system libraries that the module's headers expose, PRIVATE the ones only its sources use.
#
# The layering is checked on every build: a source or header of a folder may include only the folders
# of its own modules and of the modules they use (directly or through others); see CheckLayering.cmake.

set(HALCYRA_LAYERING_TABLE ${CMAKE_BINARY_DIR}/layering_table.cmake)

function(halcyra_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;LIST" "USES;PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "halcyra_module(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_FOLDER)
    set(arg_FOLDER ${name})
  endif()
  if(NOT arg_LIST)
    set(arg_LIST HALCYRA_SOURCES)
  endif()

  # A module may only build on modules declared before it: that is what keeps the layers acyclic.
  get_property(declared GLOBAL PROPERTY HALCYRA_MODULES)
  set(closure "")
  set(folders ${arg_FOLDER})
  foreach(used IN LISTS arg_USES)
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "halcyra_module(${name}) uses `${used}`, which is not declared before it in "
                          "src/CMakeLists.txt (a module uses only modules below it)")
    endif()
    get_property(used_closure GLOBAL PROPERTY HALCYRA_MODULE_${used}_CLOSURE)
    get_property(used_folders GLOBAL PROPERTY HALCYRA_MODULE_${used}_FOLDERS)
    list(APPEND closure ${used} ${used_closure})
    list(APPEND folders ${used_folders})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  list(REMOVE_DUPLICATES folders)

  # Each folder's sources.cmake runs once, however many libraries it feeds.
  get_property(included GLOBAL PROPERTY HALCYRA_FOLDER_${arg_FOLDER}_INCLUDED)
  if(NOT included)
    set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${arg_FOLDER}/sources.cmake)
    if(NOT EXISTS ${list_file})
      message(FATAL_ERROR "halcyra_module(${name}): ${list_file} does not exist")
    endif()
    set(HALCYRA_SOURCES "")
    set(HALCYRA_LINKED_AFTER "")
    include(${list_file})
    get_cmake_property(variables VARIABLES)
    list(FILTER variables INCLUDE REGEX "^HALCYRA_.*SOURCES$")
    foreach(variable IN LISTS variables)
      set_property(GLOBAL PROPERTY HALCYRA_FOLDER_${arg_FOLDER}_${variable} "${${variable}}")
    endforeach()
    set_property(GLOBAL PROPERTY HALCYRA_FOLDER_${arg_FOLDER}_LINKED_AFTER "${HALCYRA_LINKED_AFTER}")
    set_property(GLOBAL PROPERTY HALCYRA_FOLDER_${arg_FOLDER}_INCLUDED TRUE)
    set(linked_after ${HALCYRA_LINKED_AFTER})
  else()
    set(linked_after "")
  endif()
  get_property(sources GLOBAL PROPERTY HALCYRA_FOLDER_${arg_FOLDER}_${arg_LIST})
  if(NOT sources)
    message(FATAL_ERROR "halcyra_module(${name}): src/${arg_FOLDER}/sources.cmake lists no ${arg_LIST}")
  endif()

  add_library(halcyra_${name} STATIC ${sources})
  target_include_directories(halcyra_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  # Module headers include the headers of the modules they use, so the use is passed on.
  list(TRANSFORM arg_USES PREPEND halcyra_ OUTPUT_VARIABLE used_targets)
  target_link_libraries(halcyra_${name} PUBLIC ${used_targets} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  # Libraries of generated data that the module's code refers to, linked after it. They are named by
  # their file, not as targets: CMake would otherwise make every object of every module above this one
  # wait for the data to be generated (the page build), while only the final links need it.
  foreach(library IN LISTS linked_after)
    target_link_libraries(halcyra_${name} INTERFACE $<TARGET_FILE:${library}>)
  endforeach()
  halcyra_set_warnings(halcyra_${name})

  if(name IN_LIST declared)
    message(FATAL_ERROR "halcyra_module(${name}) is declared twice")
  endif()
  set_property(GLOBAL PROPERTY HALCYRA_MODULE_${name}_CLOSURE "${closure}")
  set_property(GLOBAL PROPERTY HALCYRA_MODULE_${name}_FOLDERS "${folders}")
  set_property(GLOBAL APPEND PROPERTY HALCYRA_MODULES ${name})
  get_property(allowed GLOBAL PROPERTY HALCYRA_LAYERING_${arg_FOLDER})
  list(APPEND allowed ${folders})
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY HALCYRA_LAYERING_${arg_FOLDER} "${allowed}")
  set_property(GLOBAL APPEND PROPERTY HALCYRA_LAYERING_FOLDERS ${arg_FOLDER})
  set_property(GLOBAL APPEND PROPERTY HALCYRA_LAYERING_${arg_FOLDER}_MODULES ${name})
endfunction()

# After the last module: every folder with a sources.cmake must be a module, the table of allowed
# includes is written for CheckLayering.cmake, and each folder's check runs before its libraries build.
function(halcyra_finish_modules)
  file(GLOB lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/sources.cmake)
  get_property(folders GLOBAL PROPERTY HALCYRA_LAYERING_FOLDERS)
  list(REMOVE_DUPLICATES folders)
  foreach(list_file IN LISTS lists)
    get_filename_component(folder ${list_file} DIRECTORY)
    if(NOT folder IN_LIST folders)
      message(FATAL_ERROR "src/${folder}/sources.cmake belongs to no module: declare it with "
                          "halcyra_module(${folder} USES ...) in src/CMakeLists.txt, above the modules that "
                          "use it (see docs/ARCHITECTURE.md, \"Adding a module\")")
    endif()
  endforeach()

  set(table "# Generated by cmake/Modules.cmake: the folders each folder of src/ may include.\n")
  string(APPEND table "set(HALCYRA_LAYERING_FOLDERS \"${folders}\")\n")
  foreach(folder IN LISTS folders)
    get_property(allowed GLOBAL PROPERTY HALCYRA_LAYERING_${folder})
    string(APPEND table "set(HALCYRA_LAYERING_${folder} \"${allowed}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${HALCYRA_LAYERING_TABLE} CONTENT "${table}" @ONLY)

  # Ninja makes the folders of outputs itself, Makefiles do not.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layering)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/layering/${folder}.stamp)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DTABLE=${HALCYRA_LAYERING_TABLE}
              -DFOLDER=${folder} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files} ${HALCYRA_LAYERING_TABLE} ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake
      COMMENT "Checking the includes of src/${folder}"
      VERBATIM)
    add_custom_target(halcyra_layering_${folder} DEPENDS ${stamp})
    get_property(folder_modules GLOBAL PROPERTY HALCYRA_LAYERING_${folder}_MODULES)
    foreach(module IN LISTS folder_modules)
      add_dependencies(halcyra_${module} halcyra_layering_${folder})
    endforeach()
  endforeach()
endfunction()
