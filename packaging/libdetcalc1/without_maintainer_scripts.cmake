# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack once it has built the packages (CPACK_POST_BUILD_SCRIPTS).
# For a library in /usr/lib, CPack puts into the package a postinst and a
# postrm that call ldconfig, unless the package brings scripts of those names
# itself. Debian's ldconfig trigger (see triggers) does that work. And a
# package with a postrm, even one that does nothing, stays in dpkg's state
# "rc" after `apt-get remove`, waiting for a purge although it has nothing to
# purge. So the two scripts come out of libdetcalc1 again, with dpkg-deb.
find_program(DETCALC_DPKG_DEB dpkg-deb)
if(NOT DETCALC_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is needed to build libdetcalc1 without maintainer scripts")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^libdetcalc1_.*\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND "${DETCALC_DPKG_DEB}" --raw-extract "${package}" "${tree}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${package} failed")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND "${DETCALC_DPKG_DEB}" --root-owner-group --build "${tree}" "${package}"
                  RESULT_VARIABLE status OUTPUT_QUIET)
  file(REMOVE_RECURSE "${tree}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${package} failed")
  endif()
endforeach()
