# Included by cpack (CPACK_PROJECT_CONFIG_FILE). For a .deb of a cross build,
# where dpkg-shlibdeps knows none of the target's libraries: the package
# depends on libc6 of at least the newest GLIBC symbol version the program
# uses, which is what dpkg-shlibdeps gives the x86-64 package.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_LOGGER2CSV_OBJDUMP)
  execute_process(COMMAND ${CPACK_LOGGER2CSV_OBJDUMP} -T ${CPACK_LOGGER2CSV_PROGRAM}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${symbols}")
  if(failed OR NOT versions)
    message(FATAL_ERROR "package_depends.cmake: no GLIBC symbol versions in ${CPACK_LOGGER2CSV_PROGRAM}")
  endif()
  set(newest 0)
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
