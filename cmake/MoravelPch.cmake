# Precompiled headers, one set per kind of target (scripts/test turns them on in build/, as it does
# unity builds; plain cmake and its sanitizer build leave them off, so each source still has to
# include what it uses).
#
# Parsing Qt's and the standard library's headers takes about two seconds of every compiled file,
# a third of the build. Each kind below precompiles its headers once, in a target of its own, and
# the targets of that kind reuse it. GCC takes a precompiled header only where it was made with the
# same options and with no macro the using file lacks (it says so under -Winvalid-pch, which CMake
# turns on, and then reads the header as text); so each kind's own target carries the options of its
# kind and the smallest set of definitions that all its users share.
#   core     QtCore and the standard library: the libraries and programs without widgets
#   widgets  core and QtWidgets: the widget libraries and programs
#   tests    widgets and GoogleTest, with the test code's options
# The benchmarks have none (bench/CMakeLists.txt says why).

set(_moravel_pch_core
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QEvent> <QFile> <QFileInfo>
  <QObject> <QPointer> <QProcess> <QRegularExpression> <QString> <QStringList> <QTemporaryDir>
  <QThread> <QTimer>
  <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <set> <stdexcept> <string> <thread> <vector>)
set(_moravel_pch_widgets ${_moravel_pch_core}
  <QApplication> <QCheckBox> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent>
  <QPainter> <QPlainTextEdit> <QPushButton> <QVBoxLayout> <QWidget>)
set(_moravel_pch_tests ${_moravel_pch_widgets} <gtest/gtest.h>)

# The target that makes one kind's precompiled header: an empty source with that kind's options.
function(_moravel_pch_maker kind)
  set(_maker moravel_pch_${kind})
  set(_source ${CMAKE_BINARY_DIR}/moravel_pch/${kind}.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/moravel_pch)
  file(CONFIGURE OUTPUT ${_source} CONTENT "// The precompiled headers of the ${kind} targets are made with this file.\n")
  add_library(${_maker} OBJECT ${_source})
  set_target_properties(${_maker} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
                                              POSITION_INDEPENDENT_CODE ON)
  if(kind STREQUAL "core")
    target_link_libraries(${_maker} PRIVATE Qt6::Core)
  elseif(kind STREQUAL "widgets")
    target_link_libraries(${_maker} PRIVATE Qt6::Widgets)
  elseif(kind STREQUAL "tests")
    # The options of moravel_test_support, which every test program links.
    target_link_libraries(${_maker} PRIVATE Qt6::Widgets GTest::gtest)
    target_compile_options(${_maker} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:-Og;-g1>")
  endif()
  target_precompile_headers(${_maker} PRIVATE ${_moravel_pch_${kind}})
endfunction()

# moravel_precompiled_headers(<kind> <targets>...): the targets reuse the kind's precompiled header.
# Targets that this configuration does not build are passed over.
function(moravel_precompiled_headers kind)
  set(_users "")
  foreach(_t IN LISTS ARGN)
    if(TARGET ${_t})
      list(APPEND _users ${_t})
    endif()
  endforeach()
  if(NOT _users)
    return()
  endif()
  if(NOT TARGET moravel_pch_${kind})
    _moravel_pch_maker(${kind})
  endif()
  foreach(_t IN LISTS _users)
    target_precompile_headers(${_t} REUSE_FROM moravel_pch_${kind})
  endforeach()
endfunction()
