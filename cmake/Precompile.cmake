# Precompiled headers for the heavy shared headers (nlohmann/json, Qt).
# tallyvo_precompile(<target> <JSON|QT|WIDGETS> [TEST] [OWN]) gives a target the
# set of its layer; TEST adds GoogleTest (and QTest for widget suites).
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
  <QWidget> <QtConcurrent/QtConcurrentRun>)

function(tallyvo_precompile target set)
  if(NOT TALLYVO_PCH)
    return()
  endif()
  # Targets of one set (libraries apart from test programs) share the first
  # one's precompiled header.
  # OWN: the target defines macros the others do not (a private Qt module),
  # so its header cannot serve them.
  set(_own FALSE)
  if("OWN" IN_LIST ARGN)
    set(_own TRUE)
    list(REMOVE_ITEM ARGN OWN)
  endif()
  set(_key TALLYVO_PCH_${set}_${ARGN})
  get_property(_first GLOBAL PROPERTY ${_key})
  if(_first AND NOT _own)
    target_precompile_headers(${target} REUSE_FROM ${_first})
    return()
  endif()
  if(NOT _own)
    set_property(GLOBAL PROPERTY ${_key} ${target})
  endif()
  set(_headers ${TALLYVO_PCH_${set}})
  if(ARGN STREQUAL "TEST")
    list(APPEND _headers <gtest/gtest.h>)
    if(set STREQUAL "WIDGETS")
      list(APPEND _headers <QTest>)
    endif()
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()
