# QML view modules.
#
#   wexlobar_add_view_module(<target> URI <Uri.Name>
#       QML_FILES <files...> [SOURCES <files...>] [RESOURCES <files...>]
#       [LIBRARIES <targets...>])
#
# Every QML and C++ file is listed by name. Builds <target> as a static library with its QML files compiled in (qrc:/<Uri/Path>/...)
# and a static QML plugin, <target>plugin. Linking <target> is all a consumer needs: the
# plugin comes along, and every executable that links it (directly or through another
# module) gets a generated Q_IMPORT_QML_PLUGIN for it, so `import <Uri.Name>` works in the
# application and in tests alike. Every module links the engine and Qt Quick; LIBRARIES
# adds more (for example another view module it imports).
#
# QML engines that load these modules must have "qrc:/" on their import path; the Ui
# module's configureViewEngine() does that.

set(WEXLOBAR_QML_OUTPUT_DIR "${CMAKE_BINARY_DIR}/qml" CACHE INTERNAL "Build-tree folder of the QML modules")

function(wexlobar_add_view_module target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "URI" "QML_FILES;SOURCES;RESOURCES;LIBRARIES")
  if(NOT ARG_URI)
    message(FATAL_ERROR "wexlobar_add_view_module(${target}): URI is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wexlobar_add_view_module(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()

  string(REPLACE "." "/" uri_path "${ARG_URI}")
  string(REPLACE "." "_" plugin_class "${ARG_URI}")
  set(plugin_class "${plugin_class}Plugin")

  # Tools (qmllint, the QML compiler) resolve the modules' C++ base types through these.
  set(dependencies QtQuick)
  if(NOT ARG_URI STREQUAL "WexloBar.Ui")
    list(APPEND dependencies WexloBar.Ui)
  endif()

  qt_add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI ${ARG_URI}
    VERSION 1.0
    RESOURCE_PREFIX /
    OUTPUT_DIRECTORY "${WEXLOBAR_QML_OUTPUT_DIR}/${uri_path}"
    IMPORT_PATH "${WEXLOBAR_QML_OUTPUT_DIR}"
    DEPENDENCIES ${dependencies}
    PLUGIN_TARGET ${target}plugin
    CLASS_NAME ${plugin_class}
    QML_FILES ${ARG_QML_FILES}
    SOURCES ${ARG_SOURCES}
    RESOURCES ${ARG_RESOURCES}
  )
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC wexlobar_engine Qt6::Gui Qt6::Qml Qt6::Quick ${ARG_LIBRARIES})

  # The import line for executables only: a static library that links this module must not
  # carry a second registration of the same plugin.
  set(import_source "${CMAKE_CURRENT_BINARY_DIR}/${target}_qmlimport.cpp")
  file(CONFIGURE OUTPUT "${import_source}" CONTENT
    "// Generated: makes the static QML plugin of ${ARG_URI} known to the QML engine.\n#include <QtQml/qqmlextensionplugin.h>\nQ_IMPORT_QML_PLUGIN(${plugin_class})\n")
  target_link_libraries(${target} INTERFACE ${target}plugin)
  target_sources(${target} INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${import_source}>")
endfunction()
