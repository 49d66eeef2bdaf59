# Installs the build into a scratch prefix and moves the tree elsewhere, as a
# packager or a user with `cmake --install --prefix` would, then uses it as a
# host app does:
# - a program builds through find_package(LearningCore 1.0) without the HTTP
#   component and without setting a C++ standard, and runs;
# - the same program links with plain `pkg-config --cflags --libs
#   LearningCore` (no --static), and runs; the example host app links with
#   `pkg-config --cflags --libs LearningCore LumoraWidget`, and runs;
# - the example host app builds, and runs twice on the sample content: it
#   saves the learner state and publishes the widget's snapshot, and the
#   widget reads back what it published.
# Expects BINARY_DIR, SOURCE_DIR (the consumer), EXAMPLE_DIR, CONTENT (a
# content bundle), WORK_DIR, CXX_COMPILER,
# CXX_FLAGS and LINKER_FLAGS (the build's sanitizer flags, which the static
# library's objects need at link time).

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/installed)
file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved)
set(prefix ${WORK_DIR}/moved)
file(GLOB_RECURSE pc_files ${prefix}/*.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})

# A program through find_package.
run("configuring the consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
# The library's dependencies are linked, but their defines and include
# directories stay out of the host's compile, through CMake and pkg-config.
file(READ ${WORK_DIR}/build/compile_commands.json consumer_compile)
run("pkg-config --cflags" pkg-config --cflags LearningCore LumoraWidget LearningCoreHTTP
  learningcore-c)
foreach(pushed SIMDJSON BOOST_ "include/uuid" "include/unicode")
  if(consumer_compile MATCHES "${pushed}" OR run_output MATCHES "${pushed}")
    message(FATAL_ERROR "a dependency's flags (${pushed}) reach the host: ${run_output}\n"
      "${consumer_compile}")
  endif()
endforeach()
run("running the consumer" ${WORK_DIR}/build/consumer)
if(NOT run_output MATCHES "^invalidState \"ok\" xin chao .* agrees")
  message(FATAL_ERROR "the consumer printed: ${run_output}")
endif()

# The same program with plain pkg-config.
run("pkg-config --cflags --libs" pkg-config --cflags --libs LearningCore)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run("linking with plain pkg-config" ${CXX_COMPILER} -std=c++20 ${cxx_flags}
  ${SOURCE_DIR}/main.cpp -o ${WORK_DIR}/pkg-config-consumer ${pc_flags} ${linker_flags})
run("running the pkg-config consumer" ${WORK_DIR}/pkg-config-consumer)
if(NOT run_output MATCHES "agrees")
  message(FATAL_ERROR "the pkg-config consumer printed: ${run_output}")
endif()

# The example host app, which publishes through the widget's store, with the
# README's line: pkg-config --cflags --libs LearningCore LumoraWidget.
run("pkg-config --cflags --libs LearningCore LumoraWidget"
  pkg-config --cflags --libs LearningCore LumoraWidget)
separate_arguments(widget_flags UNIX_COMMAND "${run_output}")
run("linking the example host app with plain pkg-config" ${CXX_COMPILER} -std=c++20 ${cxx_flags}
  ${EXAMPLE_DIR}/main.cpp -o ${WORK_DIR}/pkg-config-host-app ${widget_flags} ${linker_flags})
run("running the pkg-config host app" ${WORK_DIR}/pkg-config-host-app ${CONTENT}
  ${WORK_DIR}/pkg-config-learner/state.json ${WORK_DIR}/pkg-config-learner/container)
if(NOT run_output MATCHES "the widget reads revision")
  message(FATAL_ERROR "the pkg-config host app printed: ${run_output}")
endif()

# The example host app, twice on one state and container.
run("configuring the example host app" ${CMAKE_COMMAND} -S ${EXAMPLE_DIR} -B ${WORK_DIR}/example
  -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the example host app" ${CMAKE_COMMAND} --build ${WORK_DIR}/example)
foreach(day first second)
  run("running the example host app (${day})" ${WORK_DIR}/example/host-app ${CONTENT}
    ${WORK_DIR}/learner/state.json ${WORK_DIR}/learner/container)
  message(STATUS "host-app: ${run_output}")
  if(NOT run_output MATCHES "published [1-9][0-9]* cards; again: kept revision
the widget reads revision [0-9A-F-]+
$")
    message(FATAL_ERROR "the example host app printed: ${run_output}")
  endif()
endforeach()
if(NOT run_output MATCHES "^reviews: 4,")
  message(FATAL_ERROR "the second run did not see the first run's reviews: ${run_output}")
endif()
