# cardilo_pack_store(<target> BASE <dir> INPUT <relative path> [PREFIX <local prefix>]
#                    NAMESPACE <ns> FUNCTION <name>)
# Adds to <target> a generated source that defines `const cardilo::store::Store& <ns>::<name>()`
# holding the packed file or folder BASE/INPUT. The source is regenerated when packed files change.
include_guard(GLOBAL)

find_program(CARDILO_GZIP gzip REQUIRED)
find_program(CARDILO_BASE64 base64 REQUIRED)
find_package(Git QUIET)

function(cardilo_pack_store target)
  cmake_parse_arguments(ARG "" "BASE;INPUT;PREFIX;NAMESPACE;FUNCTION" "" ${ARGN})
  set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pack_store.cmake")
  get_filename_component(base "${ARG_BASE}" ABSOLUTE)
  set(input "${base}/${ARG_INPUT}")
  if(EXISTS "${input}" AND NOT IS_DIRECTORY "${input}")
    set(deps "${input}")
  else()
    # A folder, possibly not there yet: the glob is checked again at every build.
    file(GLOB_RECURSE deps CONFIGURE_DEPENDS LIST_DIRECTORIES false "${input}/*")
  endif()
  string(MAKE_C_IDENTIFIER "${ARG_INPUT}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_store.cpp")
  set(git "")
  if(GIT_EXECUTABLE)
    set(git "${GIT_EXECUTABLE}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
            "-DBASE=${base}" "-DINPUT=${ARG_INPUT}" "-DPREFIX=${ARG_PREFIX}" "-DOUTPUT=${output}"
            "-DNAMESPACE=${ARG_NAMESPACE}" "-DFUNCTION=${ARG_FUNCTION}"
            "-DGZIP=${CARDILO_GZIP}" "-DBASE64=${CARDILO_BASE64}" "-DGIT=${git}"
            -P "${script}"
    DEPENDS ${deps} "${script}"
    COMMENT "Packing ${ARG_INPUT} into the program"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
