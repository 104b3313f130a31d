# The Debian package: both plug-in formats where system-wide hosts look for them,
# our commands on the PATH with a manual page each, and the notes a Debian package
# carries. Built by
#
#     cmake --build build --target package     (or: cd build && cpack)
#
# Its dependencies are computed from the binaries by dpkg-shlibdeps (dpkg-dev).

install (TARGETS aurelin-publish aurelin-live aurelin-host RUNTIME DESTINATION bin)
install (FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/packaging/copyright"
         DESTINATION share/doc/aurelin)

# Debian wants the changelog compressed with gzip -9n, without a timestamp.
set (_changelog "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
file (MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
execute_process (COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/changelog"
                 OUTPUT_FILE "${_changelog}")
install (FILES "${_changelog}" DESTINATION share/doc/aurelin)

# A manual page for every command installed, compressed the same way; an edited page
# configures the build again.
foreach (_command aurelin aurelin-publish aurelin-live aurelin-host)
    set (_page "${PROJECT_SOURCE_DIR}/packaging/man/${_command}.1")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_page}")
    execute_process (COMMAND gzip -9nc "${_page}" OUTPUT_FILE "${PROJECT_BINARY_DIR}/packaging/${_command}.1.gz")
    install (FILES "${PROJECT_BINARY_DIR}/packaging/${_command}.1.gz" DESTINATION share/man/man1)
endforeach()

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME aurelin)
set (CPACK_PACKAGE_VENDOR "Corvane LLC")
set (CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set (CPACK_PACKAGE_CONTACT "Corvane LLC <packages@corvane.example>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI plug-in that keeps every note in key (VST3 and LV2)")
set (CPACK_PACKAGE_DESCRIPTION "Aurelin moves every MIDI note it receives into the current scale or chord,
in one of four correction modes, and follows the scale that aurelin-publish
sets for every instance on the machine. Plug-ins for VST3 and LV2 hosts.")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set (CPACK_STRIP_FILES ON)

# The plug-ins go in as bundle folders, which CPack does not strip: strip their
# binaries where they were installed.
install (CODE "
    file (GLOB_RECURSE _aurelin_plugin_binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${AURELIN_VST3_INSTALL_DIR}/*.so\"
                                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${AURELIN_LV2_INSTALL_DIR}/*.so\")
    foreach (_binary IN LISTS _aurelin_plugin_binaries)
        execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${_binary}\")
    endforeach()")
include (CPack)
