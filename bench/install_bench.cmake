# install_bench: the full installation with package translation and the full restore of a project
# that takes all 16 packages of a shipped-size list from the registry, against writing and hashing
# the same bytes once. Built with everything, run by hand (see README.md).
set(install_bench_payload "${CMAKE_CURRENT_BINARY_DIR}/install-payload")
set(install_bench_project "${CMAKE_CURRENT_BINARY_DIR}/install-project")
set(install_bench_scripts "${CMAKE_CURRENT_SOURCE_DIR}/install_payload.cmake"
    "${CMAKE_CURRENT_SOURCE_DIR}/make_payload.cmake")
set(install_scripts_digest "")
foreach(script IN LISTS install_bench_scripts)
  file(SHA256 "${script}" digest)
  string(APPEND install_scripts_digest "${digest}")
endforeach()
if(NOT EXISTS "${install_bench_payload}/packages.txt" OR
   NOT install_scripts_digest STREQUAL "${KELVANE_INSTALL_BENCH_DIGEST}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DOUT=${install_bench_payload} -DPROJECT=${install_bench_project}
                          -DSOURCE=${KELVANE_PAYLOAD_DIR} -P "${CMAKE_CURRENT_SOURCE_DIR}/install_payload.cmake"
                  COMMAND_ERROR_IS_FATAL ANY)
  set(KELVANE_INSTALL_BENCH_DIGEST "${install_scripts_digest}" CACHE INTERNAL "")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${install_bench_scripts})

kelvane_payload_rc(install_bench_payload "${install_bench_payload}" ON install_bench_resources)
add_executable(install_bench install_bench.cpp ${install_bench_resources})
target_link_libraries(install_bench PRIVATE kelvane_core)
target_link_options(install_bench PRIVATE -mconsole)
target_compile_definitions(install_bench PRIVATE KELVANE_BENCH_PROJECT="${install_bench_project}"
                           KELVANE_FAKE_UNITY="${CMAKE_BINARY_DIR}/fixtures/fake_unity_6000_4_4f1.exe")
add_dependencies(install_bench fake_unity_6000_4_4f1)
set_target_properties(install_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
