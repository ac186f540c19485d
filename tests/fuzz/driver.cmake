# Driver parsers: trace blocks, instrument answers, HiSLIP and ONC RPC messages.
tivarel_fuzz_target(fuzz_driver_responses ${CMAKE_CURRENT_LIST_DIR}/driver_responses_fuzz.cpp tivarel_vkspecan)
target_include_directories(fuzz_driver_responses PRIVATE ${CMAKE_SOURCE_DIR}/driver/vkspecan ${CMAKE_SOURCE_DIR}/driver/visa)
