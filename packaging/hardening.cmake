# Hardening as Debian builds its packages: dpkg-buildflags' flags with every hardening feature
# (fortify, the stack protector, format checks, read-only relocations bound at once), and PIE.
# Every build that optimizes takes them, so that the tests run what the package ships; not the
# sanitizer or fuzzing builds, whose instrumentation they would disturb (fortify needs -O).
option(TASTON_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(optimized_build_types Release RelWithDebInfo MinSizeRel)
if(TASTON_HARDENING AND NOT TASTON_SANITIZE AND NOT TASTON_TSAN AND NOT TASTON_FUZZ
   AND CMAKE_BUILD_TYPE IN_LIST optimized_build_types)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  # dpkg-buildflags FLAGS: its value, as a list.
  function(taston_buildflags flags out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
      ${DPKG_BUILDFLAGS} --get ${flags} OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(value UNIX_COMMAND "${value}")
    set(${out} ${value} PARENT_SCOPE)
  endfunction()
  taston_buildflags(CPPFLAGS cppflags)
  taston_buildflags(CXXFLAGS cxxflags)
  taston_buildflags(LDFLAGS ldflags)
  # The hardening among the compiler flags; the build type keeps its own -g and -O.
  list(FILTER cxxflags INCLUDE REGEX "^-(fstack-|fcf-protection|mbranch-protection|Wformat|Werror=format)")
  add_compile_options(${cppflags} ${cxxflags})
  add_link_options(${ldflags})
  message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags}, PIE")
endif()
