# Writes the thumbnailer entry at install time, naming the program where this installation put
# it: the prefix may be given only now (cmake --install --prefix), and a desktop's thumbnail
# service may not search the folder in its PATH.
set(bin "${CMAKE_INSTALL_PREFIX}/${VISTREL_INSTALL_BINDIR}/vistrel-thumbnailer")
if(IS_ABSOLUTE "${VISTREL_INSTALL_BINDIR}")
    set(bin "${VISTREL_INSTALL_BINDIR}/vistrel-thumbnailer")
endif()
set(THUMBNAILER_TRY_EXEC "${bin}")
# Exec is split like a shell command line: a path with spaces or quotes is quoted.
set(THUMBNAILER_EXEC "${bin}")
if(bin MATCHES "[ \t\"'\\\\$`]")
    string(REGEX REPLACE "([\"\\\\$`])" "\\\\\\1" quoted "${bin}")
    set(THUMBNAILER_EXEC "\"${quoted}\"")
endif()
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VISTREL_INSTALL_DATADIR}/thumbnailers/vistrel.thumbnailer")
message(STATUS "Installing: ${target}")
configure_file("${VISTREL_THUMBNAILER_TEMPLATE}" "${target}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
