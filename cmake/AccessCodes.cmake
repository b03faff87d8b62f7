# The codes the launcher hands each part as its first parameter. They are no
# secret and no credential: they only show that the launcher started the
# part. Part one's is 37 bytes, part two's 29; neither holds a blank or a
# control character, since each travels as one command-line word.
set(QW_ACCESS_CODE_PART1 "Qw1-Z8mG4tKp7Rb2Xv9Lc5Nh3Jd6Fs0Ya1Ue7")
set(QW_ACCESS_CODE_PART2 "Qw2-Hn5Tb8Wc3Mx6Pk9Rz2Lv4Gd7e")

foreach(code QW_ACCESS_CODE_PART1 QW_ACCESS_CODE_PART2)
  string(LENGTH "${${code}}" len)
  if(code STREQUAL QW_ACCESS_CODE_PART1 AND NOT len EQUAL 37)
    message(FATAL_ERROR "${code} must be 37 bytes, is ${len}")
  endif()
  if(code STREQUAL QW_ACCESS_CODE_PART2 AND NOT len EQUAL 29)
    message(FATAL_ERROR "${code} must be 29 bytes, is ${len}")
  endif()
  if("${${code}}" MATCHES "[ \t\r\n\"\\\\]")
    message(FATAL_ERROR "${code} must hold no blank, quote or control character")
  endif()
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/cmake/access_codes.h.in
               ${CMAKE_BINARY_DIR}/generated/access_codes.h @ONLY)
