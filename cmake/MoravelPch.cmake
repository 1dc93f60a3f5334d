# Precompiled headers: most of a translation unit's compile time goes to parsing Qt's, the standard
# library's and GoogleTest's headers, the same in every file. Each group of targets below shares one
# precompiled header (REUSE_FROM), so it is parsed once a group and a build. Targets share one only
# where their compile flags and macros match (GCC refuses a precompiled header made otherwise).
# Only system headers go in: a change to a project header never rebuilds everything.
option(MORAVEL_PCH "Precompile the system headers (Qt, standard library, GoogleTest)" ON)

if(MORAVEL_PCH)
  # A precompiled header that does not fit is otherwise skipped without a word (and the build slow).
  add_compile_options(-Winvalid-pch)
endif()

# ccache caches compilations with precompiled headers only with these sloppiness settings.
if(MORAVEL_PCH)
  foreach(_lang C CXX)
    if(CMAKE_${_lang}_COMPILER_LAUNCHER MATCHES "ccache$")
      set(CMAKE_${_lang}_COMPILER_LAUNCHER
          ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          ${CMAKE_${_lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
endif()

set(MORAVEL_PCH_STD
  <algorithm> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring> <deque> <functional>
  <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <thread> <utility> <vector>)
set(MORAVEL_PCH_CORE ${MORAVEL_PCH_STD}
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
  <QHash> <QLoggingCategory> <QMap> <QObject> <QPointer> <QSet> <QString> <QStringList> <QThread>
  <QTimer> <QVariant>)
set(MORAVEL_PCH_GUI ${MORAVEL_PCH_CORE} <QFont> <QFontMetricsF>)
set(MORAVEL_PCH_WIDGETS ${MORAVEL_PCH_GUI}
  <QApplication> <QCheckBox> <QEvent> <QGridLayout> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit>
  <QMouseEvent> <QPainter> <QPlainTextEdit> <QPushButton> <QScreen> <QSignalBlocker> <QVBoxLayout>
  <QWidget>)
set(MORAVEL_PCH_SERVICE ${MORAVEL_PCH_CORE} <httplib.h> <nlohmann/json.hpp> <sqlite3.h>)
set(MORAVEL_PCH_BENCH ${MORAVEL_PCH_WIDGETS} <benchmark/benchmark.h>)
set(MORAVEL_PCH_TESTS ${MORAVEL_PCH_WIDGETS} <QProcess> <QTemporaryDir> <gtest/gtest.h> <gmock/gmock.h>)

# moravel_pch_group(<header list variable> <target>...)
# The first existing target with sources compiles the header, the others reuse it.
function(moravel_pch_group headers)
  if(NOT MORAVEL_PCH)
    return()
  endif()
  set(_first "")
  foreach(_t IN LISTS ARGN)
    if(NOT TARGET ${_t})
      continue()
    endif()
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    if(_first STREQUAL "")
      target_precompile_headers(${_t} PRIVATE ${${headers}})
      set(_first ${_t})
    else()
      target_precompile_headers(${_t} REUSE_FROM ${_first})
    endif()
  endforeach()
endfunction()
