# The Windows program's resources, compiled into an object that smoke.exe links
# (SMOKE_RESOURCES): the icon, made from the sprite by tools/make_icon.cpp as for the Debian
# package, the application manifest and the version information (platform/win32/smoke.rc.in).
#
# The icon maker runs here, so it is built for the build machine, as a project of its own.
include(ExternalProject)
set(host_tools ${PROJECT_BINARY_DIR}/host_tools)
ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host_tools
  BINARY_DIR ${host_tools}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${host_tools}/make_icon)

set(SMOKE_ICON ${PROJECT_BINARY_DIR}/smoke.ico)
add_custom_command(OUTPUT ${SMOKE_ICON}
                   COMMAND ${host_tools}/make_icon ${PROJECT_SOURCE_DIR}/assets/smoke.jpg
                           ${SMOKE_ICON}
                   DEPENDS host_tools ${host_tools}/make_icon
                           ${PROJECT_SOURCE_DIR}/assets/smoke.jpg
                   COMMENT "Making the program's icon")

# Version 1.0 is 1.0.0.0 to Windows.
set(SMOKE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
set(SMOKE_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SMOKE_MANIFEST_ARCH x86)
else()
  set(SMOKE_MANIFEST_ARCH amd64)
endif()
set(SMOKE_MANIFEST ${PROJECT_BINARY_DIR}/smoke.exe.manifest)
configure_file(${PROJECT_SOURCE_DIR}/platform/win32/smoke.exe.manifest.in ${SMOKE_MANIFEST} @ONLY)
set(rc ${PROJECT_BINARY_DIR}/smoke.rc)
configure_file(${PROJECT_SOURCE_DIR}/platform/win32/smoke.rc.in ${rc} @ONLY)

# windres directly, not as a CMake language: the C++ warning and floating-point options the
# project sets for every source are no resource compiler's.
set(SMOKE_RESOURCES ${PROJECT_BINARY_DIR}/smoke_resources.o)
add_custom_command(OUTPUT ${SMOKE_RESOURCES}
                   COMMAND ${CMAKE_RC_COMPILER} --input-format=rc --output-format=coff
                           ${rc} ${SMOKE_RESOURCES}
                   DEPENDS ${rc} ${SMOKE_ICON} ${SMOKE_MANIFEST}
                   COMMENT "Compiling the program's resources")
set_source_files_properties(${SMOKE_RESOURCES} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
