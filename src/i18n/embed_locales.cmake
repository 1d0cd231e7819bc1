# Writes a C++ source that holds the message catalogues as constant byte arrays, so the program needs no
# file system to translate its texts. Run in script mode:
#   cmake -DLOCALES_DIR=<folder> -DLOCALE_FILES=<a|b|...> -DOUTPUT=<file.cpp> -P embed_locales.cmake
# LOCALE_FILES are paths relative to LOCALES_DIR, separated by "|" (a ";" would be split on the way
# through add_custom_command); they become the lookup keys of the table.

string(REPLACE "|" ";" files "${LOCALE_FILES}")

set(arrays "")
set(entries "")
set(index 0)
foreach(relative IN LISTS files)
  file(READ "${LOCALES_DIR}/${relative}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # A trailing zero keeps the array non-empty even for an empty file; the entry's size leaves it out.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND arrays "constexpr char kFile${index}[] = {${bytes}'\\0'};\n")
  string(APPEND entries "    {\"${relative}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from the locales/ folder by src/i18n/embed_locales.cmake. Do not edit.

#include \"i18n/locales.h\"

namespace halcyra::detail {
namespace {

${arrays}
}  // namespace

constexpr EmbeddedFile kEmbeddedLocales[] = {
${entries}};

std::span<const EmbeddedFile> embedded_locales() {
  return kEmbeddedLocales;
}

}  // namespace halcyra::detail
")

file(WRITE "${OUTPUT}" "${content}")
