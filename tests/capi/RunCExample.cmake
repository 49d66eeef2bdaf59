# The C example twice on one state and container: the first run records its
# review and writes the snapshot; the second finds the review logged.
file(REMOVE_RECURSE ${WORK_DIR})
foreach(run first second)
  execute_process(COMMAND ${EXAMPLE} ${CONTENT} ${WORK_DIR}/state.json ${WORK_DIR}/container
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${run} run:\n${out}${err}")
  if(result)
    message(FATAL_ERROR "the C example failed (${result})")
  endif()
  if(run STREQUAL "first")
    set(expected "reviewed [^ ]+: recorded\nactivity {\"reviews\":1,[^\n]*\nsnapshot written\nwidget entry: with snapshot\n$")
  else()
    set(expected "reviewed [^ ]+: already logged\nactivity {\"reviews\":1,[^\n]*\nsnapshot unchanged\nwidget entry: with snapshot\n$")
  endif()
  if(NOT out MATCHES "^liblearningcore [0-9]+\\.[0-9]+\\.[0-9]+\n${expected}")
    message(FATAL_ERROR "the C example printed:\n${out}")
  endif()
endforeach()
