# How the programs are packaged: the icon, the Windows resources and the
# Linux installation.
#
#   native build:  target `icons` (part of `all`) draws the icon with assetgen
#                  into build/<x>/icons: tarvo-demo-{16,32,48,256}.png and
#                  tarvo-demo.ico;
#                  `cmake --install build/<x> --prefix P` installs P/bin/tarvo-demo,
#                  imgconv and kgeoinfo, the data tree in P/share/tarvo/, the
#                  desktop entry and the icon in the hicolor theme.
#   Windows build: tarvo-demo.exe is a GUI program (no console of its own)
#                  with the icon as resource 101 and a manifest (DPI awareness);
#                  TARVO_ICON_DIR names the folder holding tarvo-demo.ico (the
#                  build machine's icons, scripts/build-windows.sh passes it).

set(TARVO_ICON_DIR "" CACHE PATH "Folder with tarvo-demo.ico for the Windows program's icon (a native build's icons/)")

function(tarvo_add_icons)
  if(TARGET assetgen)
    set(out ${CMAKE_BINARY_DIR}/icons)
    set(files)
    foreach(size 16 32 48 256)
      list(APPEND files ${out}/tarvo-demo-${size}.png)
    endforeach()
    list(APPEND files ${out}/tarvo-demo.ico)
    add_custom_command(OUTPUT ${files}
      COMMAND assetgen --icons ${out}
      DEPENDS assetgen
      COMMENT "Drawing the program's icon")
    add_custom_target(icons ALL DEPENDS ${files})
  endif()
endfunction()

# The Windows program: GUI subsystem, resources.
function(tarvo_windows_program target)
  if(NOT WIN32 OR NOT TARGET ${target})
    return()
  endif()
  target_link_options(${target} PRIVATE -mwindows)
  set(TARVO_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(TARVO_MANIFEST_FILE ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/tarvo-demo.manifest ${TARVO_MANIFEST_FILE} @ONLY)
  set(TARVO_ICON_ICO "${TARVO_ICON_DIR}/tarvo-demo.ico")
  if(NOT TARVO_ICON_DIR OR NOT EXISTS "${TARVO_ICON_ICO}")
    message(FATAL_ERROR "the Windows program needs its icon: -DTARVO_ICON_DIR=<a native build's icons folder> "
                        "(scripts/build-windows.sh makes and passes it)")
  endif()
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/tarvo-demo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TARVO_ICON_ICO};${TARVO_MANIFEST_FILE}")
endfunction()

function(tarvo_install_rules)
  if(WIN32)
    return()
  endif()
  include(GNUInstallDirs)
  foreach(program tarvo-demo imgconv kgeoinfo)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
  # The data tree as the build made it, without what runs leave in it.
  install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvo
          PATTERN lightMap.dds EXCLUDE
          PATTERN assets.stamp EXCLUDE
          PATTERN "*.log" EXCLUDE
          PATTERN "*.csv" EXCLUDE
          PATTERN ".~*" EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/tarvo-demo.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  if(TARGET icons)
    foreach(size 16 32 48 256)
      install(FILES ${CMAKE_BINARY_DIR}/icons/tarvo-demo-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME tarvo-demo.png)
    endforeach()
  endif()
endfunction()
