# gzip -9n IN into OUT: compressed as Debian keeps manual pages and
# changelogs, with no name or time inside, so every build gives the same bytes.
execute_process(COMMAND gzip -9n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "cannot compress ${IN}")
endif()
