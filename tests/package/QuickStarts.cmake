# The host apps' quick starts as docs/host-apps.md prints them: the C++, C
# and Python programs under "## Quick start" are taken from the manual, built
# against an installed tree (the development, runtime and Python
# components) as its build lines say, and each run again and again on its
# own learner until it reports the day's session finished, then once more:
# every run succeeds and each run before the end reviewed another word.
# Expects BINARY_DIR, MANUAL, CONTENT, WORK_DIR, C_COMPILER, CXX_COMPILER,
# CXX_FLAGS, LINKER_FLAGS, PYTHON3 and PRELOAD (sanitizer runtimes python3
# needs first, if any).

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/installed)
foreach(component runtime dev python)
  run("install ${component}" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix}
    --component ${component})
endforeach()
file(GLOB_RECURSE pc_file ${prefix}/*/learningcore-c.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
get_filename_component(lib_dir "${pc_dir}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})

# The quick start section's first block of each language.
file(READ ${MANUAL} manual)
string(FIND "${manual}" "\n## Quick start\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MANUAL} has no \"## Quick start\" section")
endif()
string(SUBSTRING "${manual}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 rest)
string(FIND "${rest}" "\n## " end)
string(SUBSTRING "${rest}" 0 ${end} section)
foreach(language cpp c python)
  string(FIND "${section}" "\n```${language}\n" begin)
  if(begin EQUAL -1)
    message(FATAL_ERROR "the quick start has no ${language} program")
  endif()
  string(LENGTH "\n```${language}\n" fence)
  math(EXPR begin "${begin} + ${fence}")
  string(SUBSTRING "${section}" ${begin} -1 program)
  string(FIND "${program}" "\n```" close)
  string(SUBSTRING "${program}" 0 ${close} program)
  file(WRITE ${WORK_DIR}/${language}/program.${language} "${program}\n")
  file(COPY ${CONTENT} DESTINATION ${WORK_DIR}/${language})
endforeach()

separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run("pkg-config LearningCore LumoraWidget" pkg-config --cflags --libs LearningCore LumoraWidget)
separate_arguments(cpp_flags UNIX_COMMAND "${run_output}")
run("building the C++ quick start" ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror ${cxx_flags}
  ${WORK_DIR}/cpp/program.cpp -o ${WORK_DIR}/cpp/app ${cpp_flags} ${linker_flags})
run("pkg-config learningcore-c" pkg-config --cflags --libs learningcore-c)
separate_arguments(c_flags UNIX_COMMAND "${run_output}")
run("building the C quick start" ${C_COMPILER} -Wall -Wextra -Werror ${WORK_DIR}/c/program.c -o ${WORK_DIR}/c/app ${c_flags} -Wl,-rpath,${lib_dir}
  ${linker_flags})

set(command_cpp ${WORK_DIR}/cpp/app)
set(command_c ${WORK_DIR}/c/app)
set(command_python ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/lib/python3/dist-packages
  --unset=LEARNINGCORE_LIBRARY LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0
  ${PYTHON3} ${WORK_DIR}/python/program.python)
foreach(language cpp c python)
  set(finished 0)
  set(runs 0)
  while(finished LESS 2)
    math(EXPR runs "${runs} + 1")
    if(runs GREATER 80)
      message(FATAL_ERROR "the ${language} quick start never finished the day: ${run_output}")
    endif()
    execute_process(COMMAND ${command_${language}} WORKING_DIRECTORY ${WORK_DIR}/${language}
      RESULT_VARIABLE result OUTPUT_VARIABLE run_output ERROR_VARIABLE errors)
    if(result OR errors)
      message(FATAL_ERROR "the ${language} quick start failed on run ${runs} (${result}):\n"
        "${run_output}${errors}")
    endif()
    if(run_output MATCHES "the day's session is finished")
      math(EXPR finished "${finished} + 1")
    elseif(finished GREATER 0)
      message(FATAL_ERROR "the ${language} quick start studied after finishing: ${run_output}")
    endif()
  endwhile()
  # Every run before the last two reviewed one word, each a different one.
  file(READ ${WORK_DIR}/${language}/state.json state)
  string(JSON reviews LENGTH "${state}" reviews)
  set(words "")
  if(reviews GREATER 0)
    math(EXPR last "${reviews} - 1")
    foreach(i RANGE ${last})
      string(JSON word GET "${state}" reviews ${i} wordID)
      list(APPEND words ${word})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES words)
  list(LENGTH words distinct)
  math(EXPR studied "${runs} - 2")
  message(STATUS "${language}: ${studied} runs studied, ${reviews} reviews of ${distinct} words; "
    "last run: ${run_output}")
  if(studied LESS 1 OR NOT reviews EQUAL studied OR NOT distinct EQUAL studied)
    message(FATAL_ERROR "the ${language} quick start left ${reviews} reviews of ${distinct} "
      "words after ${studied} runs that studied")
  endif()
  if(NOT EXISTS ${WORK_DIR}/${language}/container/widget-study.json)
    message(FATAL_ERROR "the ${language} quick start published no snapshot")
  endif()
endforeach()
