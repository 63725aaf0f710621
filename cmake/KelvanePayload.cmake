# The payload resource script: the package list (104), the file list files.txt (105), the JSON
# licence (106), from 200 one resource per line of files.txt (see payload_files.cmake), and one RCDATA
# resource per F line of packages.txt, numbered from 1000 in list order.
#
# kelvane_payload_rc(<name> <payload dir> <checks ON|OFF> <out variable>)
# With checks ON the build refuses a missing file, a bad line of files.txt, a digest that differs
# from the package list or a number out of sequence. Only test programs turn the checks off, to embed damaged lists.
set(KELVANE_PAYLOAD_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/payload_rc.cmake")
set(KELVANE_PAYLOAD_FILES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/payload_files.cmake")
include("${KELVANE_PAYLOAD_FILES_SCRIPT}")

function(kelvane_payload_rc name payload_dir checks out_var)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.rc")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${payload_dir}/*")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DPAYLOAD_DIR=${payload_dir} -DOUTPUT=${output} -DCHECKS=${checks}
            -P "${KELVANE_PAYLOAD_SCRIPT}"
    DEPENDS ${inputs} "${KELVANE_PAYLOAD_SCRIPT}" "${KELVANE_PAYLOAD_FILES_SCRIPT}"
    COMMENT "Payload resources from ${payload_dir}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${inputs}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
