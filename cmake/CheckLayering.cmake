# Fails when a file of a module folder includes a header of a module it does not build on. Called as
#   cmake -DSOURCE_DIR=<src> -DTABLE=<layering table> [-DFOLDER=<folder>] -P CheckLayering.cmake
# The table (written by cmake/Modules.cmake) lists the module folders and, for each, the folders it may
# include. Without FOLDER every folder is checked. Only quoted and angled includes whose first path part
# is a module folder count: system headers and the folder's own files are never refused.
cmake_minimum_required(VERSION 3.25)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
include(${TABLE})
if(DEFINED FOLDER)
  set(checked ${FOLDER})
else()
  set(checked ${HALCYRA_LAYERING_FOLDERS})
endif()

set(refusals "")
foreach(folder IN LISTS checked)
  set(allowed ${HALCYRA_LAYERING_${folder}})
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(SORT files)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"](([A-Za-z0-9_]+)/[^>\"]*).*$" "\\2" target "${line}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*).*$" "\\1" header "${line}")
      if(target IN_LIST HALCYRA_LAYERING_FOLDERS AND NOT target IN_LIST allowed)
        string(APPEND refusals "  src/${file} includes ${header}, but ${folder} does not build on ${target}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(refusals)
  message(FATAL_ERROR "Layering: a module includes a module that it does not build on (declared with "
                      "halcyra_module in src/CMakeLists.txt):\n${refusals}")
endif()
