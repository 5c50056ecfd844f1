# Included by cpack (CPACK_PROJECT_CONFIG_FILE) on Linux. For the .deb
# packages:
#
# - liblogger2csv0 depends on libc6 of at least the newest GLIBC symbol
#   version the library uses, which is what dpkg-shlibdeps would give it
#   (libc, libm and the dynamic loader it links are all libc6's). Worked out
#   here for every architecture: dpkg-shlibdeps, run by CPack, would also
#   make CPack add a postinst calling ldconfig, where Debian wants the
#   trigger the package has instead.
# - For a cross build, where dpkg-shlibdeps knows none of the target's
#   libraries, the program's package depends on libc6 likewise.
# - Each package's description starts with its own summary line: CPack
#   would otherwise put the project's summary (the program's) first in all.

# libc6 (>= the newest GLIBC_x.y in FILE's dynamic symbols), into OUT.
function(libc_dependency file out)
  execute_process(COMMAND ${CPACK_LOGGER2CSV_OBJDUMP} -T ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${symbols}")
  if(failed OR NOT versions)
    message(FATAL_ERROR "package_depends.cmake: no GLIBC symbol versions in ${file}")
  endif()
  set(newest 0)
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  set(${out} "libc6 (>= ${newest})" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  libc_dependency(${CPACK_LOGGER2CSV_LIBRARY} CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS)
  if(CPACK_LOGGER2CSV_PROGRAM)
    libc_dependency(${CPACK_LOGGER2CSV_PROGRAM} CPACK_DEBIAN_PACKAGE_DEPENDS)
  endif()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
