# The data of a release-size installation, written at configure time by install_payload.cmake into
# <build folder>/bench: the payload (16 packages, 521 translated files, a 3.5 MB catalogue) and a
# project that takes all 16 packages from the registry. The install benchmark and the dialogue test
# of the progress window use it; it is written again only when the scripts or the install files it
# copies change.
set(KELVANE_RELEASE_PAYLOAD "${CMAKE_BINARY_DIR}/bench/install-payload")
set(KELVANE_RELEASE_PROJECT "${CMAKE_BINARY_DIR}/bench/install-project")
set(release_data_scripts "${CMAKE_SOURCE_DIR}/bench/install_payload.cmake" "${CMAKE_SOURCE_DIR}/bench/make_payload.cmake")
# the install files it copies from the repository's payload count as its scripts do
foreach(name files.txt LICENSE-nlohmann-json.txt ${KELVANE_PAYLOAD_NAMES})
  list(APPEND release_data_scripts "${KELVANE_PAYLOAD_DIR}/${name}")
endforeach()
set(release_data_digest "")
foreach(script IN LISTS release_data_scripts)
  file(SHA256 "${script}" digest)
  string(APPEND release_data_digest "${digest}")
endforeach()
if(NOT EXISTS "${KELVANE_RELEASE_PAYLOAD}/packages.txt" OR
   NOT release_data_digest STREQUAL "${KELVANE_INSTALL_BENCH_DIGEST}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DOUT=${KELVANE_RELEASE_PAYLOAD} -DPROJECT=${KELVANE_RELEASE_PROJECT}
                          -DSOURCE=${KELVANE_PAYLOAD_DIR} -P "${CMAKE_SOURCE_DIR}/bench/install_payload.cmake"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(KELVANE_INSTALL_BENCH_DIGEST "${release_data_digest}" CACHE INTERNAL "")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${release_data_scripts})
