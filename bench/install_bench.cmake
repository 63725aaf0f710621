# install_bench: the full installation with package translation and the full restore of a project
# that takes all 16 packages of a shipped-size list from the registry, against writing and hashing
# the same bytes once. Built with everything, run by hand (see README.md).
include("${CMAKE_SOURCE_DIR}/bench/install_data.cmake")

kelvane_payload_rc(install_bench_payload "${KELVANE_RELEASE_PAYLOAD}" ON install_bench_resources)
add_executable(install_bench install_bench.cpp package_shapes.cpp ${install_bench_resources})
target_link_libraries(install_bench PRIVATE kelvane_test_support)
target_link_options(install_bench PRIVATE -mconsole)
target_compile_definitions(install_bench PRIVATE KELVANE_BENCH_PROJECT="${KELVANE_RELEASE_PROJECT}"
                                                KELVANE_BENCH_SHAPES="${CMAKE_CURRENT_SOURCE_DIR}/package-shapes.tsv")
add_dependencies(install_bench fake_unity_6000_4_4f1)
set_target_properties(install_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
