# What `cmake --install` puts under the prefix: the program, its data folder (where the program
# looks for it, <prefix>/share/lumitrac), and what the desktop needs to offer it: the launcher,
# the description of its document types and the icons.
include(GNUInstallDirs)

if(TARGET lumitrac)
  install(TARGETS lumitrac RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/" DESTINATION "${CMAKE_INSTALL_DATADIR}/lumitrac")
install(FILES "${CMAKE_SOURCE_DIR}/desktop/lumitrac.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/desktop/lumitrac-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
        RENAME lumitrac.xml)
file(GLOB icon_sizes LIST_DIRECTORIES true "${CMAKE_SOURCE_DIR}/desktop/icons/*")
foreach(dir IN LISTS icon_sizes)
  get_filename_component(size "${dir}" NAME)
  install(FILES "${dir}/lumitrac.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps")
  install(FILES "${dir}/application-x-lumitrac-document.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/mimetypes")
endforeach()
