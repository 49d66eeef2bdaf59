# The installed headers need neither simdjson's nor ICU's headers, and
# LearningCore/study/AppState.h alone compiles in about the time of <string>
# and <vector>. Installs the dev component into a scratch prefix, lists what
# one translation unit including every installed header pulls in (g++ -M),
# and times `g++ -std=c++20 -fsyntax-only` (CPU time, best of three) on
# <string>, <vector> and AppState.h in the same run, so the machine's load
# weighs on all three alike. The times are printed; AppState.h fails when it
# takes more than three times <string> and <vector> together (it took
# seven times while the JSON reader was public).
# Expects BINARY_DIR, WORK_DIR and CXX_COMPILER.

include(${CMAKE_CURRENT_LIST_DIR}/Run.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/prefix --component dev)
set(include_dir ${WORK_DIR}/prefix/include)
file(GLOB_RECURSE headers RELATIVE ${include_dir}
  ${include_dir}/LearningCore/*.h ${include_dir}/LumoraWidget/*.h ${include_dir}/WidgetHost/*.h)
list(LENGTH headers header_count)
if(header_count LESS 50)
  message(FATAL_ERROR "only ${header_count} headers installed")
endif()
set(all "")
foreach(header IN LISTS headers)
  if(header MATCHES "/detail/")
    message(FATAL_ERROR "a detail header is installed: ${header}")
  endif()
  string(APPEND all "#include <${header}>\n")
endforeach()
file(WRITE ${WORK_DIR}/all.cpp "${all}")
run("listing what the installed headers include" ${CXX_COMPILER} -std=c++20 -M
  -I${include_dir} ${WORK_DIR}/all.cpp)
string(REGEX MATCHALL "[^ \\\n]*(simdjson|unicode/)[^ \\\n]*" heavy "${run_output}")
if(heavy)
  list(REMOVE_DUPLICATES heavy)
  message(FATAL_ERROR "installed headers include simdjson's or ICU's headers: ${heavy}")
endif()
message(STATUS "${header_count} installed headers, none including simdjson or ICU")

# CPU time of one compile, best of three, in seconds.
function(cpu_time source out)
  set(best "")
  foreach(attempt 1 2 3)
    execute_process(COMMAND /usr/bin/time -f "%U %S" ${CXX_COMPILER} -std=c++20 -fsyntax-only
      -I${include_dir} ${source}
      RESULT_VARIABLE result ERROR_VARIABLE err)
    if(result)
      message(FATAL_ERROR "compiling ${source} failed:\n${err}")
    endif()
    string(REGEX MATCH "([0-9.]+) ([0-9.]+)[ \n]*$" _ "${err}")
    string(REPLACE "." "" user "${CMAKE_MATCH_1}")
    string(REPLACE "." "" sys "${CMAKE_MATCH_2}")
    math(EXPR centi "${user} + ${sys}")
    if(best STREQUAL "" OR centi LESS best)
      set(best ${centi})
    endif()
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(WRITE ${WORK_DIR}/string.cpp "#include <string>\n")
file(WRITE ${WORK_DIR}/vector.cpp "#include <vector>\n")
file(WRITE ${WORK_DIR}/appstate.cpp "#include <LearningCore/study/AppState.h>\n")
cpu_time(${WORK_DIR}/string.cpp string_time)
cpu_time(${WORK_DIR}/vector.cpp vector_time)
cpu_time(${WORK_DIR}/appstate.cpp appstate_time)
math(EXPR bound "3 * (${string_time} + ${vector_time})")
message(STATUS "g++ -fsyntax-only, CPU time in hundredths of a second: <string> ${string_time}, "
  "<vector> ${vector_time}, LearningCore/study/AppState.h ${appstate_time} (target under 100, "
  "bound ${bound})")
if(appstate_time GREATER bound)
  message(FATAL_ERROR "AppState.h took ${appstate_time}, over three times <string> and <vector>")
endif()
