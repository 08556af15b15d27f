# What a Linux install holds beyond the program, its desktop entry and icon
# (the manual page, the AppStream metainfo, the copyright and changelog a
# Debian package carries), and the CPack set-up that scripts/package uses to
# make zephtora_<version>_<arch>.deb. Included from the top CMakeLists.txt.
if(NOT TARGET zephtora OR NOT UNIX OR APPLE)
    return()
endif()
find_program(ZT_GZIP gzip)
if(NOT ZT_GZIP)
    message(STATUS "gzip not found: no manual page or package")
    return()
endif()

set(ZT_PACKAGE_MAINTAINER "Ansel Brook <ansel.brook@zt.example>")
set(ZT_HOME_PAGE "https://www.zephtora.example.org")
# Dated by SOURCE_DATE_EPOCH when set (scripts/package gives the commit's
# time), so two builds of one commit make the same package.
string(TIMESTAMP ZT_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ZT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(zt_package_dir ${CMAKE_CURRENT_BINARY_DIR}/package-files)
set(zt_metainfo org.example.zephtora.Zephtora.metainfo.xml)
configure_file(resources/zephtora.1.in ${zt_package_dir}/zephtora.1 @ONLY)
configure_file(resources/changelog.in ${zt_package_dir}/changelog @ONLY)
configure_file(resources/${zt_metainfo}.in ${zt_package_dir}/${zt_metainfo} @ONLY)

# Debian wants both compressed at the highest level, without a time stamp.
set(zt_compressed)
foreach(file zephtora.1 changelog)
    add_custom_command(OUTPUT ${zt_package_dir}/${file}.gz
                       COMMAND ${ZT_GZIP} -9nkf ${zt_package_dir}/${file}
                       DEPENDS ${zt_package_dir}/${file} VERBATIM)
    list(APPEND zt_compressed ${zt_package_dir}/${file}.gz)
endforeach()
add_custom_target(zt_package_files ALL DEPENDS ${zt_compressed})

install(FILES ${zt_package_dir}/zephtora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${zt_package_dir}/${zt_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/copyright ${zt_package_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zephtora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zephtora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "single-channel PC oscilloscope for an 8-bit converter on a parallel port")
set(CPACK_PACKAGE_DESCRIPTION
    "Zephtora shows the signal of an external 8-bit analogue-to-digital converter
on a parallel port (ppdev or direct I/O): sweeps of up to 1,000,000 samples
with cursor lines, trigger, measurements and the spectrum, printing, CSV, PNG,
sigrok and WAV output, and SCPI remote control over TCP.

Without a port it runs on a built-in simulated converter (a 1 kHz calibrator
signal), so it works on any machine.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZT_HOME_PAGE})
# The libraries it links come from dpkg-shlibdeps; the fonts its texts are
# laid out for are Arial's metrics, which Liberation Sans has.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
include(CPack)

# The manual page keeps up with the program: every option of --help and every
# exit status is described (skipped where man is not installed).
if(ZT_BUILD_TESTS)
    add_test(NAME man_page_options
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/man_page_test.sh
                     $<TARGET_FILE:zephtora> ${zt_package_dir}/zephtora.1
                     ${CMAKE_CURRENT_SOURCE_DIR}/shell/command_line.h)
    set_tests_properties(man_page_options PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endif()
