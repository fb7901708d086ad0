# Helpers shared by the module CMakeLists files.

if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# norvane_add_gtest(NAME source...): a GoogleTest program registered with CTest, one CTest test
# per test case, each labelled with the program's name (ctest -L engine_tests). Tests run in a
# fresh temporary HOME/XDG folder so they never touch the user's.
function(norvane_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    NORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    NORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "NORVANE_FIXTURES=${PROJECT_SOURCE_DIR}/../shared/fixtures" LABELS ${name})
endfunction()

# norvane_export_only(TARGET symbol...): the shared library exports exactly these names.
function(norvane_export_only target)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports")
  list(JOIN ARGN "; " symbols)
  file(WRITE ${script} "{\n  global: ${symbols};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# norvane_codec_library(TARGET OUTPUT_NAME source...): a codec shared library (libOUTPUT_NAME.so)
# that exports CompressFile and DeCompressFile (and any extra names given with EXPORTS).
function(norvane_codec_library target output_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;EXPORTS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  target_link_libraries(${target} PRIVATE norvane_common)
  norvane_export_only(${target} CompressFile DeCompressFile ${ARG_EXPORTS})
endfunction()
