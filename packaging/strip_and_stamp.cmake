# Run by `cmake --install` once the programs are in place: strips them and
# stamps the installed part one with the installed programs' sizes. Takes
# QW_STRIP (may be empty: nothing is stripped), QW_STAMP, QW_LAUNCHER and
# QW_PROGRAMS (the folder of qwpart1.dat, qwpart2.dat and setup).
foreach(file ${QW_LAUNCHER} ${QW_PROGRAMS}/qwpart1.dat ${QW_PROGRAMS}/qwpart2.dat ${QW_PROGRAMS}/setup)
  if(QW_STRIP)
    execute_process(COMMAND ${QW_STRIP} --strip-all --remove-section=.comment ${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot strip ${file}")
    endif()
  endif()
endforeach()
execute_process(
  COMMAND ${QW_STAMP} ${QW_PROGRAMS}/qwpart1.dat ${QW_PROGRAMS}/qwpart1.dat ${QW_PROGRAMS}/qwpart2.dat
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot stamp ${QW_PROGRAMS}/qwpart1.dat")
endif()
