# The settings-file reader fed with arbitrary bytes, and the value checks of loading.
tivarel_fuzz_target(fuzz_settings "${CMAKE_CURRENT_SOURCE_DIR}/settings_fuzz.cpp" tivarel_settings)
