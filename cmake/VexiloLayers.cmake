# A layer is one static library made of every source file of its folder under src/.
function(vx_layer name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(vx_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(vx_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(vx_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  if(sources)
    # Every file of the engine reads these; parsing them once per layer saves most of a build on
    # small machines.
    target_precompile_headers(vx_${name} PRIVATE
      <algorithm> <atomic> <cstdint> <functional> <memory> <string> <string_view> <unordered_map> <vector>
      "${PROJECT_SOURCE_DIR}/src/platform/Object.h" "${PROJECT_SOURCE_DIR}/src/platform/Class.h")
  endif()
endfunction()

# Links a layer with libraries, whether it has sources yet or not.
function(vx_layer_link name)
  get_target_property(type vx_${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(vx_${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(vx_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# An interface target linking the given layers as one rescanned group.
function(vx_layer_group target)
  set(libs)
  foreach(layer ${ARGN})
    list(APPEND libs vx_${layer})
  endforeach()
  add_library(${target} INTERFACE)
  string(REPLACE ";" "," joined "${libs}")
  target_link_libraries(${target} INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" Threads::Threads)
  target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# One test program per folder of tests/, linked with the given layers and GoogleTest.
function(vx_test_folder folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(vx_${folder}_tests ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestMain.cpp)
  target_include_directories(vx_${folder}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dep ${ARGN})
    target_link_libraries(vx_${folder}_tests PRIVATE ${dep})
  endforeach()
  target_link_libraries(vx_${folder}_tests PRIVATE GTest::gtest)
  target_precompile_headers(vx_${folder}_tests PRIVATE <gtest/gtest.h> <functional> <memory> <string> <vector>)
  target_compile_definitions(vx_${folder}_tests PRIVATE
    VX_SHARED_DIR="${VX_SHARED_DIR}"
    VX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${folder} COMMAND vx_${folder}_tests)
endfunction()
