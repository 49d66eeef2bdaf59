# Builds the Debian packages from this build with CPack and checks each one's
# files, dependencies and lintian's verdict (no error); unpacks them with
# dpkg-deb into a scratch root, runs
# the tool from there and builds a host app against the development files
# there, through find_package and through pkg-config; the example host app
# the development package carries builds there and runs on the sample content
# the tool's package carries, and so do its C example (against the packaged
# liblearningcore.so) and its Python example (on the packaged module).
# Expects BINARY_DIR (a build configured like the `package` preset, as
# `make package` makes it), CONSUMER_DIR, WORK_DIR, CXX_COMPILER and
# optionally CXX_FLAGS, LINKER_FLAGS, C_COMPILER (cc) and PYTHON3
# (/usr/bin/python3). With INSTALL set, InstalledPackages.sh then installs
# the packages on this machine, uses them from /usr and purges them again.

cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

# The packages of any other build would prove nothing about the ones
# `make package` makes: a sanitizer build always links ICU and OpenSSL
# dynamically, a release build links them in.
file(STRINGS ${BINARY_DIR}/CMakeCache.txt cache
  REGEX "^(QUIVO_STATIC_DEPENDENCIES|CMAKE_INSTALL_PREFIX|CMAKE_CXX_FLAGS):")
foreach(expected "QUIVO_STATIC_DEPENDENCIES:BOOL=OFF" "CMAKE_INSTALL_PREFIX:PATH=/usr")
  if(NOT expected IN_LIST cache)
    message(FATAL_ERROR "${BINARY_DIR} is not configured like the package preset "
      "(${expected} expected): ${cache}")
  endif()
endforeach()
if(cache MATCHES "-fsanitize")
  message(FATAL_ERROR "${BINARY_DIR} is a sanitizer build, not the package preset's")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
run("cpack" cpack -G DEB --config ${BINARY_DIR}/CPackConfig.cmake -B ${WORK_DIR}/debs)
file(GLOB debs ${WORK_DIR}/debs/*.deb)
list(LENGTH debs deb_count)
if(NOT deb_count EQUAL 4)
  message(FATAL_ERROR "expected four packages, got: ${debs}")
endif()

# Each package's files: the paths it must hold (patterns, each matched on
# dpkg-deb -c's listing), a pattern it must not; and its dependencies: a
# pattern Depends must match, one it must not.
set(has_liblearningcore1 "usr/lib/[^ ]+/liblearningcore\\.so\\.1 ")
set(lacks_liblearningcore1 "include/|\\.a |\\.pc |python3|liblearningcore\\.so ")
set(depends_liblearningcore1 "libc6")
set(not_depends_liblearningcore1 "-dev|(^|, )(gcc|g\\+\\+|cpp|clang)|python3")
set(has_liblearningcore-dev "usr/include/learningcore\\.h "
  "usr/lib/[^ ]+/liblearningcore\\.so -> " "learningcore-c\\.pc " "LearningCore\\.pc "
  "LearningCoreTargets\\.cmake " "reference/index\\.html " "liblearningcore-dev/host-apps\\.md "
  "liblearningcore-dev/CHANGELOG\\.md " "examples/c-and-python/example\\.c ")
set(lacks_liblearningcore-dev "/liblearningcore\\.so\\.1|dist-packages|usr/bin/")
set(depends_liblearningcore-dev "liblearningcore1 \\(= ")
set(not_depends_liblearningcore-dev "^$")
set(has_python3-learningcore "dist-packages/learningcore/__init__\\.py "
  "dist-packages/learningcore/_ffi\\.py " "dist-packages/learningcore/_location\\.py ")
set(lacks_python3-learningcore "\\.so|include/")
set(depends_python3-learningcore "liblearningcore1 \\(= [^)]+\\).*python3-cffi-backend")
set(not_depends_python3-learningcore "-dev|python3-cffi( |,|$)")
set(has_quivo "usr/bin/quivo " "usr/lib/quivo/libquivo-speech\\.so ")
set(lacks_quivo "include/|liblearningcore")
set(depends_quivo "libicu[0-9]+.*libc6|libc6.*libicu[0-9]+")
set(not_depends_quivo "-dev")
set(synopses "")
set(root ${WORK_DIR}/root)
foreach(deb IN LISTS debs)
  run("dpkg-deb -f" dpkg-deb -f ${deb} Package Depends Description)
  message(STATUS "${run_output}")
  string(REGEX MATCH "Package: ([^\n]+)" ignored "${run_output}")
  set(package ${CMAKE_MATCH_1})
  string(REGEX MATCH "Depends: ([^\n]+)" ignored "${run_output}")
  set(depends "${CMAKE_MATCH_1}")
  string(REGEX MATCH "Description: ([^\n]+)" ignored "${run_output}")
  list(APPEND synopses "${CMAKE_MATCH_1}")
  run("dpkg-deb -c" dpkg-deb -c ${deb})
  string(REPLACE "\n" " " files "${run_output} ")
  if(NOT DEFINED has_${package})
    message(FATAL_ERROR "an unexpected package: ${package}")
  endif()
  foreach(path IN LISTS has_${package})
    if(NOT files MATCHES "${path}")
      message(FATAL_ERROR "${package} lacks ${path}:\n${run_output}")
    endif()
  endforeach()
  if(files MATCHES "${lacks_${package}}")
    message(FATAL_ERROR "${package} holds ${CMAKE_MATCH_0}:\n${run_output}")
  endif()
  if(NOT depends MATCHES "${depends_${package}}" OR depends MATCHES "${not_depends_${package}}")
    message(FATAL_ERROR "${package} has the wrong dependencies: ${depends}")
  endif()
  # The copyright names the licence; the tool's adds the speech module's.
  file(REMOVE_RECURSE ${WORK_DIR}/single)
  file(MAKE_DIRECTORY ${WORK_DIR}/single)
  run("dpkg-deb -x" dpkg-deb -x ${deb} ${WORK_DIR}/single)
  file(READ ${WORK_DIR}/single/usr/share/doc/${package}/copyright copyright)
  string(FIND "${copyright}" "libquivo-speech.so, which links espeak-ng" speech)
  if(NOT copyright MATCHES "\nLicense: Apache-2.0\n" OR NOT copyright MATCHES "^Format: "
     OR (package STREQUAL "quivo" AND speech EQUAL -1)
     OR (NOT package STREQUAL "quivo" AND NOT speech EQUAL -1))
    message(FATAL_ERROR "${package}'s copyright file:\n${copyright}")
  endif()
  # lintian: no error (warnings are printed).
  run("lintian ${package}" lintian --fail-on error ${deb})
  message(STATUS "lintian ${package}: ${run_output}")
  if(run_output MATCHES "Package: quivo\n" AND NOT run_output MATCHES "libjs-chart\\.js")
    message(FATAL_ERROR "the tool's package does not depend on libjs-chart.js:\n${run_output}")
  endif()
  run("dpkg-deb -x" dpkg-deb -x ${deb} ${root})
endforeach()
list(REMOVE_DUPLICATES synopses)
list(LENGTH synopses synopsis_count)
if(NOT synopsis_count EQUAL 4)
  message(FATAL_ERROR "the packages share a synopsis: ${synopses}")
endif()

# The tool, its modules (the demo draws through libquivo-render.so) and the
# sample content, all from the unpacked root.
foreach(file usr/bin/quivo usr/share/man/man1/quivo.1.gz
    usr/share/bash-completion/completions/quivo usr/share/quivo/data
    usr/lib/quivo/libquivo-render.so usr/lib/quivo/libquivo-http.so)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "the packages lack /${file}")
  endif()
endforeach()
run("quivo --version" ${root}/usr/bin/quivo --version)
if(NOT run_output MATCHES "^quivo [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "quivo --version printed: ${run_output}")
endif()
run("quivo demo" ${root}/usr/bin/quivo demo --out ${WORK_DIR}/demo)
file(GLOB_RECURSE pictures ${WORK_DIR}/demo/*.png)
if(NOT pictures)
  message(FATAL_ERROR "the demo drew no pictures:\n${run_output}")
endif()

# A host app against the development package.
run("configuring the host app" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/host -G Ninja
  -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the host app" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run("running the host app" ${WORK_DIR}/host/consumer)
file(GLOB_RECURSE pc_file ${root}/usr/*/LearningCore.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run("pkg-config" pkg-config --cflags --libs LearningCore)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
run("linking the host app with pkg-config" ${CXX_COMPILER} -std=c++20 ${cxx_flags}
  ${CONSUMER_DIR}/main.cpp -o ${WORK_DIR}/pkg-config-host ${pc_flags} ${linker_flags})
run("running the pkg-config host app" ${WORK_DIR}/pkg-config-host)

# The example host app as the development package ships it.
file(GLOB example_dir ${root}/usr/share/doc/*/examples/host-app)
if(NOT example_dir)
  message(FATAL_ERROR "the development package lacks the example host app")
endif()
run("configuring the example host app" ${CMAKE_COMMAND} -S ${example_dir} -B ${WORK_DIR}/example
  -G Ninja -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run("building the example host app" ${CMAKE_COMMAND} --build ${WORK_DIR}/example)
run("running the example host app" ${WORK_DIR}/example/host-app
  ${root}/usr/share/quivo/data/content-bundle.json ${WORK_DIR}/learner/state.json
  ${WORK_DIR}/learner/container)
if(NOT run_output MATCHES "^reviews: 2, .*again: kept revision\nthe widget reads revision")
  message(FATAL_ERROR "the example host app printed: ${run_output}")
endif()

# The C and Python examples as the development package ships them, on the
# packaged library and module, one after the other on the same learner (so
# the second sees both reviews); the module finds the library from where it
# is unpacked, so nothing points it there.
if(NOT C_COMPILER)
  set(C_COMPILER cc)
endif()
if(NOT PYTHON3)
  set(PYTHON3 /usr/bin/python3)
endif()
file(GLOB shared_library ${root}/usr/lib/*/liblearningcore.so.1)
file(GLOB c_example ${root}/usr/share/doc/liblearningcore-dev/examples/*/example.c)
file(GLOB python_example ${root}/usr/share/doc/liblearningcore-dev/examples/*/example.py)
file(GLOB python_module ${root}/usr/lib/python3/dist-packages/learningcore/__init__.py)
if(NOT shared_library OR NOT c_example OR NOT python_example OR NOT python_module)
  message(FATAL_ERROR "the development package lacks the C interface or its examples: library "
    "'${shared_library}', module '${python_module}', examples '${c_example}' '${python_example}'")
endif()
get_filename_component(lib_dir "${shared_library}" DIRECTORY)
run("building the packaged C example" ${C_COMPILER} ${c_example} -I${root}/usr/include
  -L${lib_dir} -llearningcore -Wl,-rpath,${lib_dir} ${linker_flags} -o ${WORK_DIR}/c-example)
run("running the packaged C example" ${WORK_DIR}/c-example
  ${root}/usr/share/quivo/data/content-bundle.json ${WORK_DIR}/examples-learner/state.json
  ${WORK_DIR}/examples-learner/container)
if(NOT run_output MATCHES "reviewed [^ ]+: recorded\n.*snapshot written\nwidget entry: with snapshot")
  message(FATAL_ERROR "the packaged C example printed: ${run_output}")
endif()
message(STATUS "packaged C example: ${run_output}")
run("running the packaged Python example" ${CMAKE_COMMAND} -E env
  PYTHONPATH=${root}/usr/lib/python3/dist-packages --unset=LEARNINGCORE_LIBRARY
  ${PYTHON3} ${python_example} ${root}/usr/share/quivo/data/content-bundle.json
  ${WORK_DIR}/examples-learner/state.json ${WORK_DIR}/examples-learner/container)
if(NOT run_output MATCHES "reviewed [^ ]+: recorded\nactivity 2 reviews\n.*widget entry: with snapshot")
  message(FATAL_ERROR "the packaged Python example printed: ${run_output}")
endif()
message(STATUS "packaged Python example: ${run_output}")

# Installed on this machine and used from /usr alone, then purged.
if(INSTALL)
  run("the installed packages" ${CMAKE_CURRENT_LIST_DIR}/InstalledPackages.sh ${WORK_DIR}/debs
    ${SOURCE_DIR} ${WORK_DIR}/installed)
  message(STATUS "${run_output}")
endif()
