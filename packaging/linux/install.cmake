# Desktop integration: the launcher with the document types it opens, their
# MIME definitions where the shared database lacks them, the icon in the
# hicolor theme and the AppStream description. A file manager then offers
# KAVU Suite for those documents and starts `kavu-suite FILE...`.
include(GNUInstallDirs)
set(KAVU_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${KAVU_PACKAGING_DIR}/com.kavuwerk.suite.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KAVU_PACKAGING_DIR}/com.kavuwerk.suite.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${KAVU_PACKAGING_DIR}/com.kavuwerk.suite.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/icons/suite-512.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps
        RENAME com.kavuwerk.suite.png)
