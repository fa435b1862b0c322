# Fails when a file of the core folders holds an OS branch (_WIN32; those live in platform/, one file per
# OS), when a file the core or its OS library is built from includes a Qt header, or when a file outside
# app/, tests/ and bench/ includes one of app/ (the program's top: everything else is built below it).
#   cmake -DSOURCE_DIR=<tree> -DQT_FREE_FILES=<file with the list> -P check_core.cmake

file(GLOB_RECURSE core_folder_files LIST_DIRECTORIES false
     ${SOURCE_DIR}/util/* ${SOURCE_DIR}/jobs/* ${SOURCE_DIR}/settings/* ${SOURCE_DIR}/droptarget/*)
file(STRINGS ${QT_FREE_FILES} qt_free_files)

set(faults "")
foreach(file IN LISTS core_folder_files)
  file(STRINGS ${file} hits REGEX "_WIN32")
  foreach(hit IN LISTS hits)
    string(APPEND faults "${file}: an OS branch belongs in platform/: ${hit}\n")
  endforeach()
endforeach()

foreach(file IN LISTS qt_free_files)
  if(NOT IS_ABSOLUTE ${file})
    set(file ${SOURCE_DIR}/${file})
  endif()
  # <QString>, <QtCore/QString>, <QtCore>, <qglobal.h> and the same in quotes.
  file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Qt[A-Za-z]*[/>\"]|Q[A-Za-z0-9]+[>\"]|q[a-z0-9_]+\\.h[>\"])")
  foreach(hit IN LISTS hits)
    string(APPEND faults "${file}: the core links no Qt: ${hit}\n")
  endforeach()
endforeach()

file(GLOB below_app_files LIST_DIRECTORIES false
     ${SOURCE_DIR}/util/* ${SOURCE_DIR}/jobs/* ${SOURCE_DIR}/settings/* ${SOURCE_DIR}/droptarget/*
     ${SOURCE_DIR}/platform/* ${SOURCE_DIR}/ui/* ${SOURCE_DIR}/editor/*)
foreach(file IN LISTS below_app_files)
  file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]app/")
  foreach(hit IN LISTS hits)
    string(APPEND faults "${file}: only the program's top includes app/: ${hit}\n")
  endforeach()
endforeach()

list(LENGTH qt_free_files checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no files of the core were given")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "core layering: ${checked} files without Qt and no OS branch in the core folders")
