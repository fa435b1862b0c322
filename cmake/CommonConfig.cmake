# Warnings, strictness and sanitizers shared by every target of the project.
add_library(marlobe_options INTERFACE)
target_compile_options(marlobe_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                                  -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
                                  -Wimplicit-fallthrough>
  $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive->)
if(MARLOBE_WERROR)
  target_compile_options(marlobe_options INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror> $<$<CXX_COMPILER_ID:MSVC>:/WX>)
endif()

if(MARLOBE_SANITIZE)
  target_compile_options(marlobe_options INTERFACE -fsanitize=${MARLOBE_SANITIZE} -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=all)
  target_link_options(marlobe_options INTERFACE -fsanitize=${MARLOBE_SANITIZE})
endif()

# Qt's strict macros; only targets that use Qt link this.
add_library(marlobe_qt_options INTERFACE)
target_compile_definitions(marlobe_qt_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER
  QT_NO_FOREACH QT_NO_KEYWORDS)
