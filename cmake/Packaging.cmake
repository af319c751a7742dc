# Installing and packaging: `cmake --install build` lays out the programs,
# their manual pages, the default world and the documents in the usual
# places; CPack (`cmake --build build --target package`, or `cpack` in
# build/) makes a Debian package of the same layout under /usr.
#
# The installed programs are the masters that `vredit init DIR` copies into
# each installation (from its own folder, /usr/bin in the package): the game
# reads its configuration and catalogues beside its own program, so every
# installation runs its own copy. A new program of the game joins this list
# and vredit's list of programs (vredit/Install.cpp). The sysop's tools that
# work on a world rather than in an installation (vrbalance) are installed
# beside them but not copied.
include(GNUInstallDirs)

set(VR_PROGRAMS vrrealm vredit quiller vrdocs vrfoes vrsysop)
set(VR_TOOLS vrbalance)
set(VR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/veldrun-knights)
set(VR_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/veldrun-knights)

install(TARGETS ${VR_PROGRAMS} ${VR_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's notes, which
# nothing reads at run time.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${VR_PROGRAMS} ${VR_TOOLS})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The package's version is the newest entry of its changelog.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/debian/changelog vr_changelog_head LIMIT_COUNT 1)
if(NOT vr_changelog_head MATCHES "^veldrun-knights \\(([0-9][^)]*)\\) ")
  message(FATAL_ERROR "docs/debian/changelog: the first line names no version: ${vr_changelog_head}")
endif()
set(VR_VERSION ${CMAKE_MATCH_1})
# Its date dates the manual pages too, so a build gives the same pages whenever it runs.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/debian/changelog vr_changelog_trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" vr_release_date "${vr_changelog_trailer}")
execute_process(COMMAND date -d "${vr_release_date}" +%s OUTPUT_VARIABLE vr_release_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vr_date_failed)
if(vr_date_failed)
  message(FATAL_ERROR "docs/debian/changelog: the newest entry's date cannot be read: ${vr_release_date}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/debian/changelog)

# The manual pages are written for scdoc (docs/man/NAME.1.scd) and built with
# every build, so scdoc is a build dependency like the compiler. Installed
# pages and the changelog are compressed as Debian wants them: gzip -9, with
# no name or time stamp in the header, so the same source gives the same bytes.
find_program(VR_SCDOC scdoc)
if(NOT VR_SCDOC)
  message(FATAL_ERROR "scdoc builds the manual pages (docs/man): install it with scripts/deps.sh "
                      "(Debian's scdoc)")
endif()
find_program(VR_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/debian)
set(vr_built_docs)
foreach(program ${VR_PROGRAMS} ${VR_TOOLS})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${vr_release_epoch}
                             sh -c "\"$0\" < \"$1\" > \"$2\" && \"$3\" -9 -n -c \"$2\" > \"$2.gz\""
                             ${VR_SCDOC} ${source} ${page} ${VR_GZIP}
                     DEPENDS ${source}
                     COMMENT "Manual page ${program}(1)"
                     VERBATIM)
  list(APPEND vr_built_docs ${page} ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(vr_changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${vr_changelog}
                   COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" ${VR_GZIP}
                           ${PROJECT_SOURCE_DIR}/docs/debian/changelog ${vr_changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/docs/debian/changelog
                   VERBATIM)
add_custom_target(vr_manual_pages ALL DEPENDS ${vr_built_docs} ${vr_changelog})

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
# Debian's places for the licence (machine-readable) and the changelog of a
# package that is its own upstream.
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/copyright ${vr_changelog} DESTINATION ${VR_DOC_DIR})
# The lintian tags the package keeps on purpose, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/docs/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME veldrun-knights)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldrun-knights)
set(CPACK_PACKAGE_VERSION ${VR_VERSION})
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
# Section "games" would put the programs in /usr/games, which is on neither
# root's PATH, sudo's secure_path nor cron's: the sysop runs these programs
# as tools (`sudo -u bbs vredit init ...`, the daily run), and the package's
# copies are the masters vredit copies into each installation, never played
# from where they are installed. So the programs stay in /usr/bin, their pages
# in section 1, and the package goes in "misc".
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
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
