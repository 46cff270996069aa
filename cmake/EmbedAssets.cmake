# kavu_embed_assets(TARGET <library> DIR <folder> NAME <identifier>
#                   [DEPENDS <file or target>...])
#
# Compiles every file under DIR into TARGET as a table that
# `const kavu::EmbeddedTableData& kavu::<NAME>_embedded_table()` returns.
# The generator reruns when a file or folder under DIR changes (it writes a
# depfile) or when one of DEPENDS does: name the stamp file or target of the
# step that produces DIR when DIR is itself a build output. Call it from the
# folder whose CMakeLists.txt creates TARGET.
set(KAVU_EMBED_INCLUDE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src/app")

function(kavu_embed_assets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;DIR;NAME" "DEPENDS")
  if(NOT arg_TARGET OR NOT arg_DIR OR NOT arg_NAME)
    message(FATAL_ERROR "kavu_embed_assets needs TARGET, DIR and NAME")
  endif()
  if(NOT arg_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "kavu_embed_assets: NAME must be a C identifier, not '${arg_NAME}'")
  endif()
  get_filename_component(dir "${arg_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${arg_NAME}")
  set(source "${out}/${arg_NAME}_table.cpp")
  set(blob "${out}/${arg_NAME}_table.bin")
  set(depfile "${out}/${arg_NAME}_table.d")
  file(MAKE_DIRECTORY "${out}")

  add_custom_command(
    OUTPUT "${source}" "${blob}"
    COMMAND kavu-embed-gen --dir "${dir}" --name "${arg_NAME}" --source "${source}"
            --blob "${blob}" --depfile "${depfile}"
    DEPENDS kavu-embed-gen ${arg_DEPENDS}
    DEPFILE "${depfile}"
    COMMENT "Embedding the files of ${dir}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE "${source}")
  # The compiler does not see the .incbin as a dependency.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${blob}")
  target_include_directories(${arg_TARGET} PRIVATE "${KAVU_EMBED_INCLUDE_DIR}")
endfunction()
