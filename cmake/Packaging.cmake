# The Debian package (`make package`, `cpack -G DEB` in a build folder): the programs, the docs, the
# systemd unit with its INI file in /etc/quarvohost, and the maintainer scripts that make the
# service's system user. Library dependencies come from dpkg-shlibdeps.
# The package is made from programs already built (`make package` builds first): packing the
# test build's programs must not build every test program too.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(docdir share/doc/quarvohost)
install(TARGETS quarvohost quarvoctl quarvosim quarvoweb RUNTIME DESTINATION bin)
install(FILES README.md DESTINATION ${docdir})
install(DIRECTORY docs/ DESTINATION ${docdir} FILES_MATCHING PATTERN "*.md")
install(FILES packaging/quarvohost.service DESTINATION lib/systemd/system)
install(FILES packaging/quarvohost.ini DESTINATION /etc/quarvohost)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarvohost)
set(CPACK_PACKAGE_VENDOR "QuarvoHost")
set(CPACK_PACKAGE_CONTACT "QuarvoHost maintainers <quarvohost@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host connecting waiters' radio handheld terminals to a restaurant's management system")
set(CPACK_PACKAGE_DESCRIPTION "QuarvoHost runs headless as a systemd service (quarvohost.service) or \
with a window. quarvoctl administers its database and controls a running host; quarvosim and quarvoweb are a \
virtual base station with simulated and browser handhelds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: the SQL drivers, and adduser for postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite, libqt6sql6-psql")
# quarvosim's and the host's windows on a display.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm
    ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
