# What the programs link natively, made for the browser:
#  - libopenmpt, compiled from Debian's source package of the version the
#    native build links (QW_OPENMPT_SOURCE, unpacked by scripts/web.sh);
#  - the ROM font, from the native build's generated source (QW_HOST_BUILD:
#    a native build tree of this repository with fontconv, mkdata and stamp).
set(QW_OPENMPT_SOURCE "" CACHE PATH "unpacked libopenmpt source package")
set(QW_HOST_BUILD "" CACHE PATH "native build tree holding the tools")
foreach(var QW_OPENMPT_SOURCE QW_HOST_BUILD)
  if(NOT IS_DIRECTORY "${${var}}")
    message(FATAL_ERROR "${var} must name a folder (scripts/web.sh sets it)")
  endif()
endforeach()

# Exceptions end a program from deep inside it; the virtual PC relies on them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

file(GLOB QW_OPENMPT_SOURCES
  ${QW_OPENMPT_SOURCE}/common/*.cpp
  ${QW_OPENMPT_SOURCE}/soundlib/*.cpp
  ${QW_OPENMPT_SOURCE}/soundlib/plugins/*.cpp
  ${QW_OPENMPT_SOURCE}/soundlib/plugins/dmo/*.cpp
  ${QW_OPENMPT_SOURCE}/sounddsp/*.cpp)
list(APPEND QW_OPENMPT_SOURCES
  ${QW_OPENMPT_SOURCE}/libopenmpt/libopenmpt_c.cpp
  ${QW_OPENMPT_SOURCE}/libopenmpt/libopenmpt_cxx.cpp
  ${QW_OPENMPT_SOURCE}/libopenmpt/libopenmpt_ext_impl.cpp
  ${QW_OPENMPT_SOURCE}/libopenmpt/libopenmpt_impl.cpp)
add_library(qw_openmpt STATIC ${QW_OPENMPT_SOURCES})
set_target_properties(qw_openmpt PROPERTIES CXX_STANDARD 17)
# Someone else's code: its warnings are not ours to fix.
target_compile_options(qw_openmpt PRIVATE -w -Wno-error)
target_compile_definitions(qw_openmpt PRIVATE LIBOPENMPT_BUILD)
target_include_directories(qw_openmpt PRIVATE
  ${QW_OPENMPT_SOURCE}
  ${QW_OPENMPT_SOURCE}/common
  ${QW_OPENMPT_SOURCE}/src
  ${QW_OPENMPT_SOURCE}/build/svn_version)
target_include_directories(qw_openmpt SYSTEM INTERFACE ${QW_OPENMPT_SOURCE})
add_library(PkgConfig::OPENMPT ALIAS qw_openmpt)

add_library(vpc_rom_font STATIC ${QW_HOST_BUILD}/generated/rom_font.cpp)
target_include_directories(vpc_rom_font PUBLIC ${CMAKE_SOURCE_DIR})
