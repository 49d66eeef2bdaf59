# `make package` (or the `package` target): two Debian packages through CPack.
# - quivo: the tool, its loadable modules, the sample content, the manual
#   page and the bash completion (install component "tool");
# - liblearningcore-dev: the static libraries with their headers, the CMake
#   package and the pkg-config files (component "dev").
# Runtime dependencies of the tool come from dpkg-shlibdeps; the development
# package depends on the -dev packages of what the static library links.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumora")
set(CPACK_PACKAGE_CONTACT "Quivo maintainers <maintainers@lumora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vocabulary learning engine and home-screen widget")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tool dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME quivo)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION education)
# The app's progress screen draws with Debian's Chart.js, served from where
# libjs-chart.js installs it; the shared libraries are added by shlibdeps.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libjs-chart.js")
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "fonts-quicksand, fonts-dejavu-core, pocketsphinx-en-us")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "vocabulary learning engine, widget host and demo
 quivo is the command-line tool over the LearningCore library: study
 sessions and the learner state, the widget's snapshot, timelines and taps,
 catalogs, songs, phrases and speaking, and a demo over the sample course.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblearningcore-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "libicu-dev, libsimdjson-dev, libboost-url1.81-dev, libssl-dev, uuid-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "libcurl4-openssl-dev | libcurl-dev")
# The Python package `learningcore` loads liblearningcore.so through cffi.
set(CPACK_DEBIAN_DEV_PACKAGE_RECOMMENDS "python3, python3-cffi")
set(CPACK_COMPONENT_DEV_DESCRIPTION "vocabulary learning engine (development files)
 LearningCore is a C++20 library for vocabulary learning: the spaced
 repetition scheduler, the learner state and its file store, catalogs,
 songs and speaking. This package holds the static libraries, the widget's
 shared store and provider, headers, CMake package and pkg-config files,
 and liblearningcore.so with its C header and the Python package
 learningcore.")

# Each package carries its copyright and changelog, as Debian expects (a
# native package's changelog is changelog.gz).
foreach(component tool dev)
  string(TOUPPER ${component} upper)
  set(PACKAGE ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc_dir ${PROJECT_BINARY_DIR}/debian/${PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${doc_dir}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc_dir}/changelog.gz
    COMMAND gzip -9nkf ${doc_dir}/changelog
    DEPENDS ${doc_dir}/changelog VERBATIM)
  add_custom_target(debian-changelog-${component} ALL DEPENDS ${doc_dir}/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${doc_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} COMPONENT ${component})
endforeach()

# The example host app goes with the development files.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host-app
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME}/examples
  COMPONENT dev)

include(CPack)
