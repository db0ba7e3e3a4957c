# The bash, zsh and fish completions of the three programs, made from the
# templates in completions/<shell>/ with the lists of completions/words.cmake.
# Each list is substituted three ways: NAME_W, the words between blanks;
# NAME_CASE, between | for a case pattern; NAME_Q, each word quoted.
include(${CMAKE_SOURCE_DIR}/completions/words.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/completions/words.cmake ${CMAKE_SOURCE_DIR}/common/states.h)
foreach(list TWS_FIND_TYPES TWS_FIND_FORMATS TWS_FIND_SORTS TWS_FIND_FLAGS TWS_FIND_VALUES
             TWS_FIND_FILES TWS_FIND_DIRS TOWNSCOPE_FLAGS TOWNSCOPE_DIRS TWS_BUILD_FLAGS TWS_BUILD_VALUES
             TWS_BUILD_DIRS SOUNDEX_SCHEMES FEATURE_CLASSES STATES STATE_GROUPS TWS_FIND_ACCEPTS)
  string(REPLACE ";" " " ${list}_W "${${list}}")
  string(REPLACE ";" "|" ${list}_CASE "${${list}}")
  set(${list}_Q "")
  foreach(word IN LISTS ${list})
    string(APPEND ${list}_Q " \"${word}\"")
  endforeach()
  string(STRIP "${${list}_Q}" ${list}_Q)
endforeach()

set(COMPLETIONS_DIR ${CMAKE_BINARY_DIR}/completions)
foreach(program townscope tws-find tws-build)
  configure_file(${CMAKE_SOURCE_DIR}/completions/bash/${program}.in
                 ${COMPLETIONS_DIR}/bash/${program} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/completions/zsh/_${program}.in
                 ${COMPLETIONS_DIR}/zsh/_${program} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/completions/fish/${program}.fish.in
                 ${COMPLETIONS_DIR}/fish/${program}.fish @ONLY)
endforeach()

# Where each shell looks: bash-completion's folder under any prefix; fish's
# vendor_completions.d under the prefix's share (found through
# XDG_DATA_DIRS); zsh's vendor folder of Debian under /usr and its
# site-functions elsewhere, chosen when installing (make install PREFIX=/usr
# installs a build configured for /usr/local). The code below is read again
# when installing, so every path in it is quoted: a checkout under a folder
# with a blank in its name installs too.
foreach(program townscope tws-find tws-build)
  install(FILES ${COMPLETIONS_DIR}/bash/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${COMPLETIONS_DIR}/fish/${program}.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zsh_folder vendor-completions)
  else()
    set(zsh_folder site-functions)
  endif()
  file(INSTALL \"${COMPLETIONS_DIR}/zsh/_townscope\" \"${COMPLETIONS_DIR}/zsh/_tws-find\"
               \"${COMPLETIONS_DIR}/zsh/_tws-build\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/\${zsh_folder}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
