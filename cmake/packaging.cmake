# What `cmake --install` puts where, and the Debian packages CPack makes of it.
# Components: lib (the shared library), dev (headers, static library, CMake
# package, pkg-config file), cli (kvadriks-encode and its man page), app (the
# phone app, its desktop entry and icons).
include(CMakePackageConfigHelpers)

# ---------------------------------------------------------------- headers
# Installed as include/kvadriks/<name>; a consumer writes <kvadriks/qr_encoder.h>.
# The installed copies are rewritten so that their includes of each other
# resolve next to themselves; a public header that includes anything else
# fails the build. In the build tree <kvadriks/name> includes the source
# header itself, so that code of the tree may spell a header either way.
set(public_dir ${PROJECT_BINARY_DIR}/include/kvadriks)
set(install_dir ${PROJECT_BINARY_DIR}/installed-include/kvadriks)
set(public_copies)
set(public_names)
foreach(header IN LISTS KVADRIKS_PUBLIC_HEADERS)
  get_filename_component(name ${header} NAME)
  if(name IN_LIST public_names)
    message(FATAL_ERROR "Two public headers are named ${name}")
  endif()
  list(APPEND public_names ${name})
  file(CONFIGURE OUTPUT ${public_dir}/${name} CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
  add_custom_command(
    OUTPUT ${install_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${header} -DOUTPUT=${install_dir}/${name}
            "-DPUBLIC=${KVADRIKS_PUBLIC_HEADERS}" -P ${PROJECT_SOURCE_DIR}/cmake/public_header.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${header} ${PROJECT_SOURCE_DIR}/cmake/public_header.cmake
    COMMENT "Public header ${name}"
    VERBATIM)
  list(APPEND public_copies ${install_dir}/${name})
endforeach()
add_custom_target(kvadriks_public_headers ALL DEPENDS ${public_copies})
add_dependencies(kvadriks_qr kvadriks_public_headers)
add_dependencies(kvadriks_qr_shared kvadriks_public_headers)
if(NOT KVADRIKS_INSTALL)
  return()
endif()

# ---------------------------------------------------------------- library
set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Kvadriks)
install(TARGETS kvadriks_qr_shared EXPORT KvadriksTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(TARGETS kvadriks_qr EXPORT KvadriksTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${public_copies} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kvadriks COMPONENT dev)
install(EXPORT KvadriksTargets NAMESPACE Kvadriks:: DESTINATION ${cmake_dir} COMPONENT dev)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KvadriksConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/KvadriksConfig.cmake ${PROJECT_BINARY_DIR}/KvadriksConfigVersion.cmake
  DESTINATION ${cmake_dir} COMPONENT dev)

# The pkg-config file names the prefix it is installed under, which CPack
# chooses only at install time: the prefix is filled in then.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KVADRIKS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(KVADRIKS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KVADRIKS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(KVADRIKS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(KVADRIKS_PREFIX "@KVADRIKS_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kvadriks-qr.pc.in ${PROJECT_BINARY_DIR}/kvadriks-qr.pc.in @ONLY)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(pc_dir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(KVADRIKS_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/kvadriks-qr.pc.in\" \"\$ENV{DESTDIR}${pc_dir}/kvadriks-qr.pc\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}${pc_dir}/kvadriks-qr.pc\")
  message(STATUS \"Installing: \$ENV{DESTDIR}${pc_dir}/kvadriks-qr.pc\")"
  COMPONENT dev)

# ---------------------------------------------------------------- programs
# Man pages go compressed, as Debian keeps them; man reads them as they are.
function(kvadriks_man_page source component)
  get_filename_component(name ${source} NAME)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/${source} ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  add_custom_target(kvadriks_man_${component} ALL DEPENDS ${page})
  string(REGEX REPLACE ".*\\." "" section ${name})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)

set(components lib dev)
if(TARGET kvadriks-encode)
  install(TARGETS kvadriks-encode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
  # kvadriks-encode under the name qrencode, in a folder of its own that a user
  # puts first on PATH; /usr/bin/qrencode stays the qrencode package's.
  set(KVADRIKS_QRENCODE_DIR lib/kvadriks/bin)
  file(RELATIVE_PATH qrencode_target ${CMAKE_INSTALL_PREFIX}/${KVADRIKS_QRENCODE_DIR}
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/kvadriks-encode)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/qrencode-link)
  file(CREATE_LINK ${qrencode_target} ${PROJECT_BINARY_DIR}/qrencode-link/qrencode SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/qrencode-link/qrencode DESTINATION ${KVADRIKS_QRENCODE_DIR} COMPONENT cli)
  kvadriks_man_page(cli/kvadriks-encode.1 cli)
  list(APPEND components cli)
endif()
if(TARGET kvadriks_qrencode)
  kvadriks_man_page(qrencode_compat/kvadriks-qrencode.7 qrencode)
  list(APPEND components qrencode)
endif()
if(TARGET kvadriks)
  install(TARGETS kvadriks RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT app)
  kvadriks_man_page(packaging/kvadriks.1 app)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/kvadriks.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT app)
  foreach(size 16 24 32 48 64 128)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/kvadriks-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME kvadriks.png COMPONENT app)
  endforeach()
  list(APPEND components app)
endif()

# ---------------------------------------------------------------- packages
# Only for this tree on its own, not as another project's subdirectory.
if(NOT CMAKE_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  return()
endif()
# cpack --config <build>/CPackConfig.cmake makes one .deb per component.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for packages: they install under
# the prefix the build was configured with.
set(KVADRIKS_PACKAGE_CONTACT "Kvadriks developers <kvadriks@invalid>" CACHE STRING
  "Maintainer field of the Debian packages")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvadriks)
set(CPACK_PACKAGE_VENDOR Kvadriks)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KVADRIKS_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Our own shared library is in the lib package, not on the system yet.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})

set(lib_package libkvadriks-qr${KVADRIKS_QR_SOVERSION})
set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${lib_package})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The shlibs file is written for the lib package alone: CPack would give
# every package one, and libqrencode.so.4 in its private folder must not
# claim the distribution's libqrencode 4 for other packages' dependencies.
file(WRITE ${PROJECT_BINARY_DIR}/deb-lib/shlibs
  "libkvadriks-qr ${PROJECT_VERSION_MAJOR} ${lib_package} (= ${PROJECT_VERSION})\n")
# ldconfig runs by trigger (control files go by their names).
configure_file(${PROJECT_SOURCE_DIR}/packaging/libkvadriks-qr.triggers ${PROJECT_BINARY_DIR}/deb-lib/triggers COPYONLY)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb-lib/triggers ${PROJECT_BINARY_DIR}/deb-lib/shlibs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_LIB_DESCRIPTION "QR Code encoder library
Turns a byte string into a QR Code model 2 symbol (versions 1-40, levels
L/M/Q/H, numeric, alphanumeric, byte and Kanji modes) and renders it as a
1-bit bitmap. An encode allocates no memory.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkvadriks-qr-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${lib_package} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "QR Code encoder library: development files
Headers under include/kvadriks/, the static library, the CMake package
(find_package(Kvadriks) gives Kvadriks::qr and Kvadriks::qr_static) and
the pkg-config file kvadriks-qr.pc.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kvadriks-encode)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_CLI_DESCRIPTION "QR Code generator for the command line
kvadriks-encode writes QR Code symbols of texts and files as images or
draws them on the terminal.")

set(CPACK_DEBIAN_QRENCODE_PACKAGE_NAME libkvadriks-qrencode4)
set(CPACK_DEBIAN_QRENCODE_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_QRENCODE_DESCRIPTION "libqrencode.so.4 on the Kvadriks QR Code encoder
libqrencode 4.1's C interface on the Kvadriks encoder, for the programs
built against libqrencode. It lives in a folder of its own and never
replaces the distribution's library: run a program on it with
LD_LIBRARY_PATH (see kvadriks-qrencode(7)).")

set(CPACK_DEBIAN_APP_PACKAGE_NAME kvadriks)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION graphics)
# The faces the phone draws with: DejaVu Sans, and IPA Gothic for the
# Japanese messages and templates.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-dejavu-core")
set(CPACK_COMPONENT_APP_DESCRIPTION "QR Code generator in a simulated phone
Keeps one current text and shows its QR Code symbol as large as the phone
screen allows, so that another phone can scan it from the display.")

include(CPack)
