# Packs files into C++ source for a built-in store (run with cmake -P at build time).
#
# Every file becomes an entry with its bytes gzip-compressed (gzip -n, so no name or time
# in the header) and Base64-encoded as a line feed followed by lines of 80 characters;
# every directory becomes an entry with an ordered listing. Only standard tools are run,
# so the step works the same when the program is cross-built for another system.
#
# Variables:
#   BASE       folder that `local` paths are relative to
#   INPUT      file or folder under BASE to pack; a missing or empty folder gives an empty store
#   PREFIX     leading part of `local` removed to form the store path (may be empty)
#   OUTPUT     generated C++ file
#   NAMESPACE  namespace of the accessor function
#   FUNCTION   name of the accessor function (returns const cardilo::store::Store&)
#   GZIP, BASE64, GIT  programs (GIT may be empty)
#
# modtime of a file: the time of the last commit that touched it when it is tracked and
# unchanged in the work tree (reproducible builds from a checkout), otherwise its mtime.

cmake_minimum_required(VERSION 3.25)

foreach(var BASE INPUT OUTPUT NAMESPACE FUNCTION GZIP BASE64)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "pack_store: ${var} is not set")
  endif()
endforeach()

function(cpp_quote out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Store path of a `local` path: PREFIX removed, made absolute.
function(store_path out local)
  set(rest "${local}")
  if(NOT "${PREFIX}" STREQUAL "")
    if(rest STREQUAL PREFIX)
      set(rest "")
    else()
      string(LENGTH "${PREFIX}/" plen)
      string(SUBSTRING "${rest}" 0 ${plen} head)
      if(head STREQUAL "${PREFIX}/")
        string(SUBSTRING "${rest}" ${plen} -1 rest)
      endif()
    endif()
  endif()
  set(${out} "/${rest}" PARENT_SCOPE)
endfunction()

function(file_modtime out file)
  if(GIT)
    execute_process(COMMAND "${GIT}" status --porcelain -- "${file}"
                    WORKING_DIRECTORY "${BASE}" OUTPUT_VARIABLE changes RESULT_VARIABLE rc1 ERROR_QUIET)
    execute_process(COMMAND "${GIT}" log -1 --format=%ct -- "${file}"
                    WORKING_DIRECTORY "${BASE}" OUTPUT_VARIABLE committed RESULT_VARIABLE rc2
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc1 EQUAL 0 AND rc2 EQUAL 0 AND changes STREQUAL "" AND committed MATCHES "^[0-9]+$")
      set(${out} "${committed}" PARENT_SCOPE)
      return()
    endif()
  endif()
  file(TIMESTAMP "${file}" stamp "%s" UTC)
  set(${out} "${stamp}" PARENT_SCOPE)
endfunction()

set(input "${BASE}/${INPUT}")
set(paths "")
if(IS_DIRECTORY "${input}")
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${input}/*")
  if(files)
    file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${input}/*")
    list(APPEND paths "${input}" ${dirs})
  endif()
elseif(EXISTS "${input}")
  set(paths "${input}")
endif()
list(REMOVE_DUPLICATES paths)
list(SORT paths)

set(entries "")
set(dir_arrays "")
set(dir_rows "")
set(dir_index 0)
foreach(path IN LISTS paths)
  file(RELATIVE_PATH local "${BASE}" "${path}")
  store_path(spath "${local}")
  get_filename_component(name "${spath}" NAME)
  if(spath STREQUAL "/")
    set(name "/")
  endif()
  cpp_quote(q_path "${spath}")
  cpp_quote(q_local "${local}")
  cpp_quote(q_name "${name}")
  if(IS_DIRECTORY "${path}")
    string(APPEND entries "    {${q_path}, \"\", 0, 0, ${q_local}, true, ${q_name}},\n")
    file(GLOB children LIST_DIRECTORIES true "${path}/*")
    list(SORT children)
    set(items "")
    foreach(child IN LISTS children)
      file(RELATIVE_PATH child_local "${BASE}" "${child}")
      store_path(child_path "${child_local}")
      cpp_quote(q_child "${child_path}")
      string(APPEND items "${q_child}, ")
    endforeach()
    if(children)
      string(APPEND dir_arrays "constexpr std::string_view kDir${dir_index}[] = {${items}};\n")
      string(APPEND dir_rows "    {${q_local}, kDir${dir_index}},\n")
    else()
      string(APPEND dir_rows "    {${q_local}, {}},\n")
    endif()
    math(EXPR dir_index "${dir_index} + 1")
  else()
    file(SIZE "${path}" size)
    execute_process(COMMAND "${GZIP}" -n -9 -c "${path}"
                    COMMAND "${BASE64}" -w 80
                    OUTPUT_VARIABLE encoded RESULTS_VARIABLE results)
    foreach(rc IN LISTS results)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "pack_store: packing ${path} failed (${results})")
      endif()
    endforeach()
    file_modtime(modtime "${path}")
    string(APPEND entries "    {${q_path}, R\"esc(\n${encoded})esc\", ${size}, ${modtime}, ${q_local}, false, ${q_name}},\n")
  endif()
endforeach()

set(text "// Generated at build time from ${INPUT}; edits are lost.\n")
string(APPEND text "#include <span>\n#include <string_view>\n\n#include \"cardilo/store/store.h\"\n\n")
string(APPEND text "namespace {\n\n")
if(NOT entries STREQUAL "")
  string(APPEND text "${dir_arrays}\n")
  string(APPEND text "const cardilo::store::EntrySpec kEntries[] = {\n${entries}};\n\n")
else()
  string(APPEND text "const std::span<const cardilo::store::EntrySpec> kEntries{};\n\n")
endif()
if(NOT dir_rows STREQUAL "")
  string(APPEND text "const cardilo::store::DirSpec kDirs[] = {\n${dir_rows}};\n\n")
else()
  string(APPEND text "const std::span<const cardilo::store::DirSpec> kDirs{};\n\n")
endif()
string(APPEND text "}  // namespace\n\nnamespace ${NAMESPACE} {\n\n")
string(APPEND text "const cardilo::store::Store& ${FUNCTION}() {\n")
string(APPEND text "  static const cardilo::store::Store store(kEntries, kDirs);\n  return store;\n}\n\n")
string(APPEND text "}  // namespace ${NAMESPACE}\n")

# Rewrite only on change so that dependants are not rebuilt for nothing.
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
