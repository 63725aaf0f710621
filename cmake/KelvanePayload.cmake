# The payload resource script: resources 101-104 and 106 from the payload folder and one RCDATA
# resource per F line of packages.txt, numbered from 1000 in list order.
#
# kelvane_payload_rc(<name> <payload dir> <checks ON|OFF> <out variable>)
# With checks ON the build refuses a missing file, a digest that differs from the list or a
# number out of sequence. Only test programs turn the checks off, to embed damaged lists.
set(KELVANE_PAYLOAD_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/payload_rc.cmake")

function(kelvane_payload_rc name payload_dir checks out_var)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.rc")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS "${payload_dir}/*")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -DPAYLOAD_DIR=${payload_dir} -DOUTPUT=${output} -DCHECKS=${checks}
            -P "${KELVANE_PAYLOAD_SCRIPT}"
    DEPENDS ${inputs} "${KELVANE_PAYLOAD_SCRIPT}"
    COMMENT "Payload resources from ${payload_dir}"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE OBJECT_DEPENDS "${inputs}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()
