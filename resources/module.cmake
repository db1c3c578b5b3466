# Built-in data that does not need generating: looks and window icons.
file(GLOB BRONTLE_LOOKS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/looks/*)
file(GLOB BRONTLE_ICONS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/*)
# The check-box tick and radio-button dot that the looks draw in a checked indicator.
file(GLOB BRONTLE_INDICATORS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/indicators/*.png)
if(BRONTLE_LOOKS OR BRONTLE_ICONS)
  qt_add_resources(brontle "brontle_static_resources"
    PREFIX "/res"
    BASE ${CMAKE_SOURCE_DIR}/resources
    FILES ${BRONTLE_LOOKS} ${BRONTLE_ICONS} ${BRONTLE_INDICATORS})
endif()
