# The ".sft" reader on hostile bytes.
tivarel_fuzz_target(fuzz_sft_reader "${CMAKE_CURRENT_SOURCE_DIR}/fuzz_sft_reader.cpp" tivarel_sft)

# Seeds written by the real writer into the target's corpus folder when the
# target is built (no stored sample files).
add_executable(sft_fuzz_seeds "${CMAKE_CURRENT_SOURCE_DIR}/sft_fuzz_seeds.cpp")
target_link_libraries(sft_fuzz_seeds PRIVATE tivarel_sft)
add_custom_command(TARGET fuzz_sft_reader POST_BUILD
                   COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_sft_reader"
                   COMMAND sft_fuzz_seeds "${CMAKE_CURRENT_BINARY_DIR}/corpus/fuzz_sft_reader"
                   VERBATIM)
add_dependencies(fuzz_sft_reader sft_fuzz_seeds)
