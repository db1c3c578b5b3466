# Build-time generator of the built-in data: the algorithm images, the
# firmware images and the effect list.  It runs on the build machine, writes
# each resource as a file named after it under ${CMAKE_BINARY_DIR}/resources,
# and the files are embedded under the ":/res" prefix of the core library.
add_executable(brontle-generate-images ${CMAKE_SOURCE_DIR}/tools/generate_images.cpp)
set_target_properties(brontle-generate-images PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(BRONTLE_GENERATED_DIR ${CMAKE_BINARY_DIR}/resources)
set(BRONTLE_GENERATED_NAMES OCTAVE)
foreach(n RANGE 8 15)
  string(LENGTH "${n}" len)
  if(len EQUAL 1)
    list(APPEND BRONTLE_GENERATED_NAMES BRONTLE_MK3_000${n})
  else()
    list(APPEND BRONTLE_GENERATED_NAMES BRONTLE_MK3_00${n})
  endif()
endforeach()
foreach(n RANGE 5 14)
  list(APPEND BRONTLE_GENERATED_NAMES FIRMWARE_${n})
endforeach()
list(TRANSFORM BRONTLE_GENERATED_NAMES PREPEND ${BRONTLE_GENERATED_DIR}/ OUTPUT_VARIABLE BRONTLE_GENERATED_FILES)

add_custom_command(
  OUTPUT ${BRONTLE_GENERATED_FILES}
  COMMAND brontle-generate-images ${BRONTLE_GENERATED_DIR}
  DEPENDS brontle-generate-images
  COMMENT "Generating the built-in algorithm and firmware images"
  VERBATIM)
set_source_files_properties(${BRONTLE_GENERATED_FILES} PROPERTIES GENERATED TRUE)
add_custom_target(brontle_generated_images DEPENDS ${BRONTLE_GENERATED_FILES})

qt_add_resources(brontle-core "brontle_generated_resources"
  PREFIX "/res"
  BASE ${BRONTLE_GENERATED_DIR}
  FILES ${BRONTLE_GENERATED_FILES})
