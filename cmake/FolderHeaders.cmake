# Each library shows its users only its own folder's headers. Its public
# include directory, in the build tree, holds a link named after the folder
# to the folder itself: "screenlib/fades.h" resolves for a target that links
# screenlib and for no other, while the sources keep their full paths.
#
# qw_folder_headers(TARGET FOLDER [EXCEPT SUBFOLDER...]): with EXCEPT the
# folder is linked entry by entry, leaving out the subfolders another target
# owns (vpc/ without vpc/host/).
function(qw_folder_headers target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCEPT")
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(source ${CMAKE_SOURCE_DIR}/${folder})
  if(arg_EXCEPT)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*)
    foreach(entry IN LISTS entries)
      if(NOT entry IN_LIST arg_EXCEPT AND (entry MATCHES "\\.h$" OR IS_DIRECTORY ${source}/${entry}))
        file(CREATE_LINK ${source}/${entry} ${root}/${folder}/${entry} SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
