# The DLLs a program built against Qt for MinGW needs beside it: the GCC run time, winpthreads, the Qt
# modules, and the plugins Qt loads (the platforms and the style). Sets:
#   MARLOBE_MINGW_RUNTIME_DLLS  the GCC run-time and winpthreads DLLs
#   MARLOBE_QT_DLLS             Qt's module DLLs
#   MARLOBE_QT_PLUGIN_DIR       Qt's plugin folder
if(NOT (WIN32 AND MARLOBE_QT_MINGW))
  return()
endif()

set(MARLOBE_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The compiler answers the bare name for a file it does not find.
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "MinGW run time: ${dll} not found")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND MARLOBE_MINGW_RUNTIME_DLLS "${path}")
endforeach()

file(GLOB MARLOBE_QT_DLLS "${MARLOBE_QT_MINGW}/bin/Qt6*.dll")
set(MARLOBE_QT_PLUGIN_DIR "${MARLOBE_QT_MINGW}/plugins")
