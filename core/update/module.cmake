# The maker's web server: the version check, the updater download and the
# support pages are addressed below this base.  BRONTLE_UPDATE_SERVER in the
# environment replaces it at run time (tests point it at a local server).
set(BRONTLE_UPDATE_SERVER "https://www.kavro.com" CACHE STRING
    "Base address (https://host[:port]) of the maker's web server for the update check")
if(NOT BRONTLE_UPDATE_SERVER MATCHES "^https://[^/]+")
  message(FATAL_ERROR "BRONTLE_UPDATE_SERVER must be an https:// address with a host")
endif()
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/UpdateServer.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS BRONTLE_UPDATE_SERVER_DEFAULT="${BRONTLE_UPDATE_SERVER}")
