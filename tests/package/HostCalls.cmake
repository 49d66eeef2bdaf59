# A host app's calls, built against a moved install:
# - a program written from the README's steps (repository.update) runs 20
#   times beside `quivo study review`, in parallel batches; every one of the
#   40 reviews is in the state afterwards;
# - tryLock gives up after its timeout while another process (flock(1))
#   holds the lock, and takes it once that process lets go;
# - ContentBundle::loadFile names the file, line and column of a fault;
# - the installed C example builds against the tree's liblearningcore.so and
#   runs, and the installed Python example runs on the tree's package.
# Expects BINARY_DIR, SOURCE_DIR (the host-calls program), WORK_DIR, QUIVO,
# CONTENT, C_COMPILER, PYTHON3, PRELOAD (sanitizer runtimes python3 needs
# first, if any), CXX_COMPILER, CXX_FLAGS and LINKER_FLAGS.

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/installed)
file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved)
run("configuring host-calls" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_PREFIX_PATH=${WORK_DIR}/moved -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building host-calls" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
set(writer ${WORK_DIR}/build/host-calls)
set(state ${WORK_DIR}/learner/state.json)

# 20 reviews through the README's steps and 20 through the tool, four
# batches of five pairs at once.
file(WRITE ${WORK_DIR}/race.sh [=[
writer=$1 quivo=$2 state=$3 failures=$4
for batch in 0 1 2 3; do
  for k in 1 2 3 4 5; do
    i=$((batch * 5 + k))
    "$writer" review "$state" "host-$i" >/dev/null 2>>"$failures" || echo "host-$i" >>"$failures" &
    "$quivo" study review --state "$state" --word "tool-$i" --rating hard --session writers \
      >/dev/null 2>>"$failures" || echo "tool-$i" >>"$failures" &
  done
  wait
done
]=])
run("the writers" sh ${WORK_DIR}/race.sh ${writer} ${QUIVO} ${state} ${WORK_DIR}/failures)
if(EXISTS ${WORK_DIR}/failures)
  file(READ ${WORK_DIR}/failures failures)
  if(failures)
    message(FATAL_ERROR "writers failed:\n${failures}")
  endif()
endif()
run("reading the state" ${QUIVO} study show --state ${state})
set(stored "${run_output}")
string(JSON review_count LENGTH "${stored}" reviews)
set(missing "")
foreach(i RANGE 1 20)
  foreach(word host-${i} tool-${i})
    if(NOT stored MATCHES "\"writers:${word}\"")
      list(APPEND missing ${word})
    endif()
  endforeach()
endforeach()
message(STATUS "${review_count} of 40 reviews kept")
if(NOT review_count EQUAL 40 OR missing)
  message(FATAL_ERROR "reviews lost: ${review_count} of 40 kept; missing: ${missing}")
endif()

# tryLock against another process's flock. The writer creates the lock file
# first (mode 0600); flock(1) then holds it until `release` appears.
run("a first tryLock" ${writer} try ${state} 0)
if(NOT run_output STREQUAL "locked\n")
  message(FATAL_ERROR "tryLock on a free lock printed: ${run_output}")
endif()
file(WRITE ${WORK_DIR}/hold.sh [=[
lock=$1 ready=$2 release=$3 writer=$4 state=$5
flock "$lock" sh -c 'touch "$1"; i=0; while [ ! -e "$2" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done' \
  hold "$ready" "$release" &
holder=$!
i=0
while [ ! -e "$ready" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i + 1)); done
"$writer" try "$state" 300
touch "$release"
wait $holder || exit 1
"$writer" try "$state" 5000
]=])
run("tryLock beside a holder" sh ${WORK_DIR}/hold.sh ${state}.lock ${WORK_DIR}/ready
  ${WORK_DIR}/release ${writer} ${state})
message(STATUS "tryLock: ${run_output}")
if(NOT run_output MATCHES "^timed out after ([0-9]+) ms\nlocked\n$")
  message(FATAL_ERROR "tryLock beside a holder printed: ${run_output}")
endif()
if(CMAKE_MATCH_1 LESS 300)
  message(FATAL_ERROR "tryLock gave up after ${CMAKE_MATCH_1} ms, before its 300 ms")
endif()

# loadFile's errors: the file, line and column of the fault.
file(WRITE ${WORK_DIR}/broken.json "{\"schemaVersion\": 1,\n  \"words\": [}\n")
run("loading broken content" ${writer} content ${WORK_DIR}/broken.json)
if(NOT run_output MATCHES "^${WORK_DIR}/broken.json:2:[0-9]+: ")
  message(FATAL_ERROR "loadFile's error names no file:line:column: ${run_output}")
endif()
message(STATUS "loadFile: ${run_output}")
# A refusal of the rules, caught as lc::Error like the rest: the case, then
# the file and the place of the value at fault.
file(WRITE ${WORK_DIR}/empty.json
  "{\"schemaVersion\":1,\"vocabularyTopics\":[{\"id\":\"t\",\"labelVi\":\"T\"}],\n"
  "\"words\":[],\"sentences\":[],\"topics\":[]}\n")
run("loading content without words" ${writer} content ${WORK_DIR}/empty.json)
if(NOT run_output MATCHES "^invalidContent: ${WORK_DIR}/empty.json:2:9: words: ")
  message(FATAL_ERROR "loadFile's refusal names no file:line:column: ${run_output}")
endif()

# The installed C and Python examples against the moved tree.
set(prefix ${WORK_DIR}/moved)
file(GLOB_RECURSE shared_library ${prefix}/liblearningcore.so)
get_filename_component(lib_dir "${shared_library}" DIRECTORY)
file(GLOB_RECURSE c_example ${prefix}/share/doc/*/example.c)
file(GLOB_RECURSE python_example ${prefix}/share/doc/*/example.py)
if(NOT shared_library OR NOT c_example OR NOT python_example)
  message(FATAL_ERROR "not installed: library '${shared_library}', examples '${c_example}' '${python_example}'")
endif()
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run("building the C example" ${C_COMPILER} ${c_example} -I${prefix}/include -L${lib_dir}
  -llearningcore -Wl,-rpath,${lib_dir} ${linker_flags} -o ${WORK_DIR}/c-example)
run("running the C example" ${WORK_DIR}/c-example ${CONTENT} ${WORK_DIR}/examples/state.json
  ${WORK_DIR}/examples/container)
message(STATUS "C example: ${run_output}")
if(NOT run_output MATCHES "reviewed [^ ]+: recorded\n.*snapshot written\nwidget entry: with snapshot")
  message(FATAL_ERROR "the C example printed: ${run_output}")
endif()
run("running the Python example" ${CMAKE_COMMAND} -E env
  PYTHONPATH=${prefix}/lib/python3/dist-packages --unset=LEARNINGCORE_LIBRARY
  LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0
  ${PYTHON3} ${python_example} ${CONTENT} ${WORK_DIR}/examples/state.json
  ${WORK_DIR}/examples/container)
message(STATUS "Python example: ${run_output}")
if(NOT run_output MATCHES "reviewed [^ ]+: recorded\nactivity 2 reviews\n.*widget entry: with snapshot")
  message(FATAL_ERROR "the Python example printed: ${run_output}")
endif()
