# Precompiled headers for the heavy shared headers (nlohmann/json, Qt).
# tallyvo_precompile(<target> <QT|WIDGETS> [TEST] [OWN]) gives a target the
# set of its layer; TEST adds GoogleTest (and QTest for widget suites). The
# plain layers (models, utils) and their suites compile in one batch each, so
# a header precompiled for them alone would cost more than it saves.
option(TALLYVO_PCH "Precompile nlohmann/json and the Qt headers" ON)

set(TALLYVO_PCH_JSON
  <algorithm> <any> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <utility> <vector>
  <nlohmann/json.hpp>)
set(TALLYVO_PCH_QT ${TALLYVO_PCH_JSON}
  <QByteArray> <QDebug> <QList> <QObject> <QString> <QStringList> <QVariant>)
set(TALLYVO_PCH_WIDGETS ${TALLYVO_PCH_QT}
  <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QDialog> <QEvent> <QFrame>
  <QFutureWatcher> <QHeaderView> <QLabel> <QLineEdit> <QPainter> <QPointer>
  <QPushButton> <QScrollArea> <QStackedWidget> <QTableWidget> <QTimer> <QToolButton>
  <QWidget> <QtConcurrent/QtConcurrentRun>
  # Nearly every screen also includes these; the widget layers all link them.
  ${PROJECT_SOURCE_DIR}/src/core/app_context.h
  ${PROJECT_SOURCE_DIR}/src/core/navigator.h
  ${PROJECT_SOURCE_DIR}/src/services/firestore_service.h
  ${PROJECT_SOURCE_DIR}/src/services/session.h
  ${PROJECT_SOURCE_DIR}/src/utils/formats.h)

# The header of a set is built by a small holder target made from the first
# target that asks for it (its link libraries and definitions), and every
# target of the set reuses it. Reusing a real library or test program instead
# would make the others wait until that one is completely built.
function(tallyvo_precompile target set)
  if(NOT TALLYVO_PCH)
    return()
  endif()
  # Each class's moc output compiles with its own source; what is left for
  # moc's collecting file is little or nothing, not worth loading the header.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  # OWN: the target defines macros the others do not (a private Qt module),
  # so a shared header cannot serve it.
  set(_own FALSE)
  if("OWN" IN_LIST ARGN)
    set(_own TRUE)
    list(REMOVE_ITEM ARGN OWN)
  endif()
  set(_headers ${TALLYVO_PCH_${set}})
  if(ARGN STREQUAL "TEST")
    list(APPEND _headers <gtest/gtest.h>)
    if(set STREQUAL "WIDGETS")
      list(APPEND _headers <QTest>)
    endif()
  endif()
  if(_own)
    target_precompile_headers(${target} PRIVATE ${_headers})
    return()
  endif()
  string(TOLOWER "tallyvo_pch_${set}_${ARGN}" _holder)
  string(REGEX REPLACE "_$" "" _holder "${_holder}")
  if(NOT TARGET ${_holder})
    set(_source ${CMAKE_BINARY_DIR}/pch_holder.cpp)
    if(NOT EXISTS ${_source})
      file(WRITE ${_source} "// Carries a precompiled header only.\n")
    endif()
    add_library(${_holder} OBJECT ${_source})
    set_target_properties(${_holder} PROPERTIES AUTOMOC OFF AUTORCC OFF UNITY_BUILD OFF)
    get_target_property(_libs ${target} LINK_LIBRARIES)
    if(_libs)
      target_link_libraries(${_holder} PRIVATE ${_libs})
    endif()
    get_target_property(_defs ${target} COMPILE_DEFINITIONS)
    if(_defs)
      target_compile_definitions(${_holder} PRIVATE ${_defs})
    endif()
    # A header is precompiled with the options of the targets that use it.
    if(ARGN STREQUAL "TEST")
      target_compile_options(${_holder} PRIVATE ${TALLYVO_TEST_COMPILE_OPTIONS})
    endif()
    target_precompile_headers(${_holder} PRIVATE ${_headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_holder})
endfunction()
