# The Debian package of the saver, made by CPack from the install rules (the same
# rules `cmake --install` follows), so that the package and an installation from
# the build hold the same files:
#   cpack -G DEB --config build/CPackConfig.cmake   (scripts/package.sh does it)
# Its dependencies come from dpkg-shlibdeps on the binary.  Debian's policy adds
# a copyright file and a compressed changelog (a native package's
# changelog.gz) in /usr/share/doc/kanvo; the
# binary is stripped and the manual page compressed.
set(CPACK_PACKAGE_NAME kanvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kanvo developers <developers@kanvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo screen saver that re-draws your pictures stroke by stroke")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kanvo takes the pictures of your pictures folder one after the other and
paints each again before your eyes: two contour sketches, two broad fills
of the colour regions, a dab on every pixel, a pause with the finished
picture and a white wipe before the next one.
.
It runs as an XScreenSaver program (with its controls in
xscreensaver-settings), full screen, in a preview window, or with its
settings dialog over the animation.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kanvo.invalid/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, fonts-ipafont-gothic")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
