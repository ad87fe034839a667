# Shared build rules of the project's libraries.

set(HALVORN_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Most of a cold build is spent reading the same few heavy headers and instantiating the same JSON
# and format templates in every source. Each target precompiles them once, and compiles its sources
# in batches (a unity build). Sources still include what they use: HALVORN_UNITY_BUILD=OFF with
# CMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles each source on its own.
option(HALVORN_UNITY_BUILD "Compile each target's sources in batches" ON)
set(HALVORN_UNITY_BATCH_SIZE 16 CACHE STRING "Sources a unity batch holds")
set(HALVORN_PRECOMPILED <algorithm> <array> <chrono> <cmath> <cstdint> <filesystem> <functional> <map>
  <memory> <optional> <span> <string> <string_view> <utility> <vector> <nlohmann/json.hpp> <fmt/format.h>)

# halvorn_fast_build(target [header...]): the shared precompiled headers plus the given ones, and the
# unity build.
function(halvorn_fast_build target)
  target_precompile_headers(${target} PRIVATE ${HALVORN_PRECOMPILED} ${ARGN})
  if(HALVORN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HALVORN_UNITY_BATCH_SIZE})
    # A batch includes its sources like headers, so a test fixture or a field of an anonymous type
    # would be taken for one that a header hands to other files.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# halvorn_library(name DEPS ...): a static library from src/**.cpp with public headers in include/.
function(halvorn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(NOT sources)
    # Headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${HALVORN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  halvorn_fast_build(${name})
endfunction()

# halvorn_tests(name DEPS ...): one GoogleTest binary from tests/*.cpp, cases discovered for ctest.
function(halvorn_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${HALVORN_WARNINGS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HALVORN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  halvorn_fast_build(${name} <gtest/gtest.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
