# Runs the whole show headless in a scratch copy of the demo directory and
# keeps where each of its scenes began (VPC_SCENES) as the show's chapters.
# cmake -DDEMO_DIR=... -DOUT=... -DSCRATCH=... -P find_chapters.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB demo_files ${DEMO_DIR}/*)
list(FILTER demo_files EXCLUDE REGEX "/chapters\\.txt$")
file(COPY ${demo_files} DESTINATION ${SCRATCH}/demo)
# The default machine and card, no keys: the uninterrupted show.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
    --unset=VPC_KEYS --unset=VPC_MACHINE --unset=VPC_SOUNDCARD --unset=VPC_MEMORY
    --unset=VPC_START_MODE --unset=VPC_CLOCK --unset=VPC_TRACE --unset=VPC_DUMP_DIR
    --unset=VPC_DUMP_AT --unset=VPC_CAPTURE --unset=VPC_SEEK --unset=VPC_STATE
    VPC_DISPLAY=headless VPC_SCENES=${SCRATCH}/scenes.txt
    ./quimbo
  WORKING_DIRECTORY ${SCRATCH}/demo
  RESULT_VARIABLE status
  OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the show ended with status ${status}; no chapters")
endif()
file(READ ${SCRATCH}/scenes.txt scenes)
file(WRITE ${OUT}.new "# The show's scenes as a run found them: PROGRAM SCENE FRAME MS\n${scenes}")
file(RENAME ${OUT}.new ${OUT})
file(REMOVE_RECURSE ${SCRATCH})
