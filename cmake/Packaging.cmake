# Installing and packaging: `cmake --install build` lays out the programs,
# the default world and the documents in the usual places; CPack
# (`cmake --build build --target package`, or `cpack` in build/) makes a
# Debian package of the same layout under /usr.
#
# The installed programs are the masters that `vredit init DIR` copies into
# each installation (from its own folder, /usr/bin in the package): the game
# reads its configuration and catalogues beside its own program, so every
# installation runs its own copy. A new program of the game joins this list
# and vredit's list of programs (vredit/Install.cpp).
include(GNUInstallDirs)

set(VR_PROGRAMS vrrealm vredit quiller vrdocs vrfoes vrsysop)
set(VR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/veldrun-knights)
set(VR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/veldrun-knights)

install(TARGETS ${VR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The default world as shipped (vredit carries the same text built in): a
# starting point for `vredit init --world` and for quest writers.
install(FILES ${PROJECT_SOURCE_DIR}/world/realm.toml DESTINATION ${VR_SHARE_DIR})
file(GLOB vr_quest_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/world/quests/QUEST*.RAW)
install(FILES ${vr_quest_scripts} DESTINATION ${VR_SHARE_DIR}/quests)
install(FILES ${PROJECT_SOURCE_DIR}/docs/synchronet/install-xtrn.ini DESTINATION ${VR_SHARE_DIR}/synchronet)

# The documents keep the repository's folders, so the links between them hold.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${VR_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/SYSOP.md DESTINATION ${VR_DOC_DIR}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/world/README.md DESTINATION ${VR_DOC_DIR}/world)
install(FILES ${PROJECT_SOURCE_DIR}/world/quests/README.md DESTINATION ${VR_DOC_DIR}/world/quests)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrun-knights)
set(CPACK_PACKAGE_VERSION 1.3.0)
set(CPACK_PACKAGE_VENDOR "Veldrun Knights developers")
set(CPACK_PACKAGE_CONTACT "Veldrun Knights developers <sysops@veldrun.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multi-player medieval role-playing door game for BBS hosts")
set(CPACK_PACKAGE_DESCRIPTION
    "Every caller of a bulletin-board system owns a knight of the realm: he
fights in the streets and on quests, trades, banks, joins a guild and duels
other knights. The board starts the game once per caller as a door (with a
DOOR32.SYS, DOOR.SYS or DORINFO drop file); a daily run ages the realm.
'vredit init DIR' makes a playable installation anywhere; the sysop's guide
is /usr/share/doc/veldrun-knights/docs/SYSOP.md.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The runtime libraries the programs link (libtelnet, the C++ runtime):
# found by dpkg-shlibdeps where it exists (CPack needs `file` beside it),
# else named here.
find_program(VR_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(VR_FILE_COMMAND file)
if(VR_DPKG_SHLIBDEPS AND VR_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libtelnet2")
endif()
include(CPack)
