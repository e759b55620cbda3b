# Install rules for the documentation and shell completion, and the two Debian packages:
#   orvel        the program, its manual pages (English and Japanese), completions, README
#   orvel-setup  the Qt setup dialog
# Build them with:  cpack --config <build>/CPackConfig.cmake -G DEB   (see README, "Packages").

include(GNUInstallDirs)

# Debian wants 0755 directories whatever the umask of the machine that builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages and changelogs are installed compressed with gzip -9n: no name and no time stamp in
# the header, so that two builds of the same sources give the same bytes.
set(ORVEL_GZIP_DIR ${CMAKE_BINARY_DIR}/gz)
set(ORVEL_GZIPPED)
function(orvel_gzip source output)
  set(plain ${ORVEL_GZIP_DIR}/${output})
  get_filename_component(folder ${plain} DIRECTORY)
  add_custom_command(
    OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source}
    VERBATIM)
  set(ORVEL_GZIPPED ${ORVEL_GZIPPED} ${plain}.gz PARENT_SCOPE)
endfunction()

# page, section, component
set(ORVEL_MAN_PAGES
    "orvel|1|orvel"
    "orvel.ini|5|orvel"
    "orvel-setup|1|orvel-setup")
foreach(entry IN LISTS ORVEL_MAN_PAGES)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 page)
  list(GET fields 1 section)
  list(GET fields 2 component)
  foreach(language IN ITEMS en ja)
    if(language STREQUAL "en")
      set(source ${CMAKE_SOURCE_DIR}/man/${page}.${section})
      set(destination ${CMAKE_INSTALL_MANDIR}/man${section})
    else()
      set(source ${CMAKE_SOURCE_DIR}/man/${language}/${page}.${section})
      set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man${section})
    endif()
    orvel_gzip(${source} man/${language}/${page}.${section})
    install(FILES ${ORVEL_GZIP_DIR}/man/${language}/${page}.${section}.gz
            DESTINATION ${destination} COMPONENT ${component})
  endforeach()
endforeach()

orvel_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog doc/changelog)
add_custom_target(orvel_compressed_docs ALL DEPENDS ${ORVEL_GZIPPED})

install(FILES ${CMAKE_SOURCE_DIR}/completions/orvel.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvel
        COMPONENT orvel)
install(FILES ${CMAKE_SOURCE_DIR}/completions/_orvel
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT orvel)

foreach(component IN ITEMS orvel orvel-setup)
  set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${component})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${ORVEL_GZIP_DIR}/doc/changelog.gz
          DESTINATION ${docdir} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvel COMPONENT orvel)

# Debian packages, one per component.
set(CPACK_PACKAGE_NAME orvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ORVEL developers")
set(CPACK_PACKAGE_CONTACT "The ORVEL developers <orvel@orvel.example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL orvel)
if(ORVEL_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL orvel-setup)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")

set(CPACK_DEBIAN_ORVEL_PACKAGE_NAME orvel)
set(CPACK_DEBIAN_ORVEL_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_ORVEL_PACKAGE_SUGGESTS orvel-setup)
set(CPACK_COMPONENT_ORVEL_DESCRIPTION
    "command-line mail sender with result codes for batch jobs
ORVEL sends one mail message per run over SMTP: the command line names the
server, the recipients, subject, sender, body and attachments. It writes
ISO-2022-JP or UTF-8 MIME messages and supports POP before SMTP, SMTP AUTH
(CRAM-MD5, PLAIN, LOGIN, XOAUTH2, OAUTHBEARER with OAuth 2.0 tokens), SMTP
over TLS and STARTTLS. Every run ends with a numeric result code that cron
jobs and scripts can test.
.
This package holds the program, its manual pages in English and Japanese,
and completion for bash and zsh.")

# libcurl is loaded at run time for OAuth 2.0 token requests, so the computed dependencies miss it.
set(CPACK_DEBIAN_ORVEL_PACKAGE_DEPENDS "libcurl4 (>= 7.85)")

set(CPACK_DEBIAN_ORVEL-SETUP_PACKAGE_NAME orvel-setup)
set(CPACK_DEBIAN_ORVEL-SETUP_PACKAGE_SECTION mail)
# The dialog needs a Qt platform plugin to open a window, and a Japanese font for its labels.
set(CPACK_DEBIAN_ORVEL-SETUP_PACKAGE_DEPENDS "orvel (= ${PROJECT_VERSION}), qt6-qpa-plugins")
set(CPACK_DEBIAN_ORVEL-SETUP_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_COMPONENT_ORVEL-SETUP_DESCRIPTION
    "setup dialog for the ORVEL mail sender
orvel-setup edits the settings file of orvel (POP before SMTP, SMTP
authentication, ports and TLS) in a Qt dialog. orvel started without
arguments opens it when a display is available.")

include(CPack)
