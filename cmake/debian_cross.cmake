# A cross build for a Debian architecture with Debian's cross compilers (crossbuild-essential-ARCH)
# against a sysroot of that architecture's packages (scripts/cross_sysroot.sh):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/debian_cross.cmake -DTASTON_ARCH=arm64 -DTASTON_SYSROOT=DIR
# The target's programs (the test suites) run through qemu-user on the sysroot's libraries.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TASTON_ARCH TASTON_SYSROOT)
if(TASTON_ARCH STREQUAL "arm64")
  set(triplet aarch64-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(qemu qemu-aarch64)
elseif(TASTON_ARCH STREQUAL "armhf")
  set(triplet arm-linux-gnueabihf)
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(qemu qemu-arm)
else()
  message(FATAL_ERROR "TASTON_ARCH is arm64 or armhf, not '${TASTON_ARCH}'")
endif()
if(NOT IS_DIRECTORY "${TASTON_SYSROOT}/usr/lib/${triplet}")
  message(FATAL_ERROR "TASTON_SYSROOT '${TASTON_SYSROOT}' holds no ${TASTON_ARCH} libraries")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_SYSROOT ${TASTON_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# The target's libraries, headers and packages from the sysroot only; programs from this system.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${TASTON_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  "${TASTON_SYSROOT}/usr/lib/${triplet}/pkgconfig:${TASTON_SYSROOT}/usr/share/pkgconfig")
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L ${TASTON_SYSROOT})
# dpkg-buildflags (packaging/hardening.cmake) answers for the target.
set(ENV{DEB_HOST_ARCH} ${TASTON_ARCH})
