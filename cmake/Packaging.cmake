# `make package` (or the `package` target): four Debian packages through
# CPack, split as Debian splits a library:
# - liblearningcore1: the C interface's shared library liblearningcore.so.1
#   (install component "runtime"); no development package needed to run it;
# - liblearningcore-dev: the static libraries with their headers, the C
#   header, the CMake package and the pkg-config files, the reference and
#   the host apps' manual (component "dev");
# - python3-learningcore: the Python package `learningcore` (component
#   "python"), on liblearningcore1 and cffi's backend;
# - quivo: the tool, its loadable modules, the sample content, the manual
#   page and the bash completion (component "tool").
# Runtime dependencies of the binaries come from dpkg-shlibdeps; the
# development package depends on the -dev packages of what the static
# libraries link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumora")
set(CPACK_PACKAGE_CONTACT "Quivo maintainers <maintainers@lumora.example>")
# No project-wide summary: CPack would put it before every package's own,
# and each package's synopsis is the first line of its description (CPack
# indents the rest and writes an empty line as " .").
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev python tool)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumora.example/quivo")
# Each package's version, exactly, for the dependencies between them.
set(exact_version "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liblearningcore1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file and the ldconfig trigger a shared library package carries
# (CPack writes shlibs for every package with a versioned shared library:
# this one alone; the trigger is ours).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "vocabulary learning engine (C interface, shared library)
LearningCore is a vocabulary learning engine: the spaced repetition
scheduler, the learner state and its locked file store, and the
home-screen widget's snapshot, timeline and taps.

This package holds liblearningcore.so.1, the engine's C interface, which
apps in C and other languages (Python through python3-learningcore) load
at run time.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblearningcore-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "liblearningcore1 ${exact_version}, libicu-dev, libsimdjson-dev, libboost-url1.81-dev, libssl-dev, uuid-dev, libcctz-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "libcurl4-openssl-dev | libcurl-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "vocabulary learning engine (development files)
LearningCore is a vocabulary learning engine: the spaced repetition
scheduler, the learner state and its locked file store, catalogs, songs
and speaking, and the home-screen widget's shared store and provider.

This package holds the C++20 static libraries with their headers, the C
header learningcore.h, the CMake package (LearningCore::LearningCore,
LearningCore::C, ...) and the pkg-config files, the API reference and the
host apps' manual with examples in C++, C and Python.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-learningcore)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "liblearningcore1 ${exact_version}, python3:any, python3-cffi-backend")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "vocabulary learning engine (Python 3 bindings)
LearningCore is a vocabulary learning engine: the spaced repetition
scheduler, the learner state and its locked file store, and the
home-screen widget's snapshot, timeline and taps.

This package holds the Python 3 module learningcore, which calls
liblearningcore.so.1 through cffi: errors as exceptions, times in Unix
seconds, help(learningcore) as its reference.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME quivo)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION education)
# The app's progress screen draws with Debian's Chart.js, served from where
# libjs-chart.js installs it; the shared libraries are added by shlibdeps.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libjs-chart.js")
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "fonts-quicksand, fonts-dejavu-core, pocketsphinx-en-us")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "vocabulary trainer for Vietnamese speakers learning English
quivo is the command-line tool over the LearningCore engine: study
sessions and the learner state, the widget's snapshot, timelines and taps,
catalogs, songs, phrases and speaking, the learner's local web app (quivo
serve) and a demo over the sample course.")

# Each package carries its copyright and changelog, as Debian expects (a
# native package's changelog is changelog.gz). The tool's copyright adds
# the speech module's licence: it links espeak-ng (GPL-3.0-or-later).
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright-speech-module speech_module_paragraph)
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright-gpl gpl_paragraph)
foreach(component runtime dev python tool)
  string(TOUPPER ${component} upper)
  set(PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc_dir ${PROJECT_BINARY_DIR}/debian/${PACKAGE})
  if(component STREQUAL "tool")
    set(SPEECH_MODULE_PARAGRAPH "${speech_module_paragraph}")
    set(SPEECH_MODULE_LICENSE "${gpl_paragraph}")
  else()
    set(SPEECH_MODULE_PARAGRAPH "")
    set(SPEECH_MODULE_LICENSE "")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${doc_dir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${doc_dir}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc_dir}/changelog.gz
    COMMAND gzip -9nkf ${doc_dir}/changelog
    DEPENDS ${doc_dir}/changelog VERBATIM)
  add_custom_target(debian-changelog-${component} ALL DEPENDS ${doc_dir}/changelog.gz)
  install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()

# The example host app, the host apps' manual and what changed for host
# apps go with the development files.
set(dev_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host-app
  DESTINATION ${dev_doc_dir}/examples COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-apps.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${dev_doc_dir} COMPONENT dev)

# The API reference, generated from the installed headers by Doxygen.
find_program(DOXYGEN_PROGRAM doxygen)
if(DOXYGEN_PROGRAM)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/reference/html/index.html
    COMMAND ${DOXYGEN_PROGRAM} ${PROJECT_BINARY_DIR}/Doxyfile
    DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/capi/learningcore.h
      ${PROJECT_SOURCE_DIR}/docs/host-apps.md
    COMMENT "Writing the API reference (Doxygen)"
    VERBATIM)
  add_custom_target(reference ALL DEPENDS ${PROJECT_BINARY_DIR}/reference/html/index.html)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/reference/html/
    DESTINATION ${dev_doc_dir}/reference COMPONENT dev)
endif()

include(CPack)
