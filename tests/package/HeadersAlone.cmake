# Every installed header compiles on its own, once with each compiler a host
# app may use, from a moved install: with the build's compiler (g++) through
# find_package(LearningCore COMPONENTS HTTP), and with clang++-14 with nothing
# but the flags `pkg-config --cflags` gives. One translation unit per header,
# built in parallel.
# Expects BINARY_DIR, WORK_DIR, CXX_COMPILER, CLANG_COMPILER and optionally
# LAUNCHER (ccache).

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

if(NOT CLANG_COMPILER)
  message(FATAL_ERROR "clang++-14 not found (scripts/install-deps installs clang-14)")
endif()
if(NOT LAUNCHER)
  set(LAUNCHER "")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/installed)
file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved)
set(prefix ${WORK_DIR}/moved)
file(GLOB_RECURSE pc_files ${prefix}/*.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})

file(GLOB_RECURSE headers RELATIVE ${prefix}/include
  ${prefix}/include/LearningCore/*.h ${prefix}/include/LumoraWidget/*.h
  ${prefix}/include/WidgetHost/*.h)
list(LENGTH headers header_count)
if(header_count LESS 50)
  message(FATAL_ERROR "only ${header_count} headers installed")
endif()
set(check_dir ${WORK_DIR}/headers)
set(sources "")
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} name)
  file(WRITE ${check_dir}/${name}.cpp "#include <${header}>\n")
  list(APPEND sources ${name}.cpp)
endforeach()
run("pkg-config --cflags" pkg-config --cflags LearningCore LearningCoreHTTP LumoraWidget)
string(STRIP "${run_output}" pc_cflags)
if(NOT pc_cflags MATCHES "-I${prefix}/")
  message(FATAL_ERROR "pkg-config does not point into the moved tree: ${pc_cflags}")
endif()
file(WRITE ${check_dir}/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(HeaderCheck LANGUAGES CXX)
set(sources ${sources})
add_library(headers OBJECT \${sources})
if(THROUGH STREQUAL \"find_package\")
  find_package(LearningCore REQUIRED COMPONENTS HTTP)
  target_link_libraries(headers PRIVATE
    LearningCore::LearningCore LearningCore::HTTP LearningCore::LumoraWidget)
else()
  separate_arguments(pc_cflags UNIX_COMMAND \"${pc_cflags}\")
  target_compile_options(headers PRIVATE -std=c++20 \${pc_cflags})
endif()
target_compile_options(headers PRIVATE -Wall -Wextra -Wshadow -Werror)
")
foreach(check "g++;find_package;${CXX_COMPILER}" "clang;pkg-config;${CLANG_COMPILER}")
  list(GET check 0 compiler_name)
  list(GET check 1 through)
  list(GET check 2 compiler)
  run("configuring the header check (${compiler_name})" ${CMAKE_COMMAND} -S ${check_dir}
    -B ${check_dir}/build-${compiler_name} -G Ninja -DTHROUGH=${through}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${compiler}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
  run("compiling each installed header alone with ${compiler_name} through ${through}"
    ${CMAKE_COMMAND} --build ${check_dir}/build-${compiler_name} -j 2)
  message(STATUS "${header_count} headers alone: ${compiler_name} through ${through}")
endforeach()
