# The Debian package: `./build.sh package`, or `cpack -G DEB` in the build folder, makes
# nemuralto_<version>_amd64.deb. What goes into it is said by the install rules of the folders
# that own the files (src/app, src/cli, data, packaging).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nemuralto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velquor)
set(CPACK_PACKAGE_CONTACT "Velquor <support@velquor.example.jp>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${NEMU_MAKER_URL})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "LOTO6 number prediction from the history of past draws
Nemuralto keeps the results of up to 999 past draws of the Japanese LOTO6
lottery, analyses them with four statistical analyses, ranks the 43 numbers
and proposes 120 six-number combinations for the next draw. It shows
per-number statistics with a wave graph, updates the history from the results
web site and saves the prediction as a text report. Its user interface is in
Japanese.
.
The package also holds nemuralto-cli, which runs the prediction, the
statistics and the online update without windows and prints JSON.")
# The libraries come from dpkg-shlibdeps; the rest is what the program needs at run time and no
# library names: the Japanese font of its windows, Qt's Japanese texts, the display plugins and
# the SQLite driver of the record (a plugin, loaded by name).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n, qt6-qpa-plugins, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
