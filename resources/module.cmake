# Built-in data that does not need generating: looks and window icons.
file(GLOB BRONTLE_LOOKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/looks/*)
file(GLOB BRONTLE_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*)
if(BRONTLE_LOOKS OR BRONTLE_ICONS)
  qt_add_resources(brontle "brontle_static_resources"
    PREFIX "/res"
    BASE ${CMAKE_SOURCE_DIR}/resources
    FILES ${BRONTLE_LOOKS} ${BRONTLE_ICONS})
endif()
