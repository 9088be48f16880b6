#!/usr/bin/env bash
# check-layers.sh against small source trees: a tree whose includes all point down passes (headers of
# the own folder, of lower folders, of a subfolder by path, the traffic monitor's widgets); an include
# of a higher folder, of a folder on the same level, and a widget header below shell each fail and
# name the file and line; so does a test's include of another test folder's header.
#   check_layers_test.sh SOURCE_DIR QTWIDGETS_INCLUDE_DIR
set -uo pipefail
source_dir="$1"
widgets_dir="$2"
check="$source_dir/scripts/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/expect.sh"

# A tree of header files, each given as folder/name.h.
make_tree() {
  local tree="$1"
  shift
  rm -rf "$tree"
  for file in "$@"; do
    make_folder_of "$tree/$file"
    : >"$tree/$file"
  done
}

# expect NAME EXPECTED_STATUS EXPECTED_TEXT TREE
expect() { expect_status "$1" "$2" "$3" "$check" "$4" "$widgets_dir"; }

tree="$work/tree"
write() { # write FILE TEXT
  make_folder_of "$tree/$1"
  printf '%b' "$2" >"$tree/$1"
}
build_clean_tree() {
  make_tree "$tree" platform/Clock.h platform/serial/SerialPort.h core/CException.h comm/CInterface.h \
    comm/TComMonitor.h catalogue/TUnitConverter.h device/deviceNew.h models/CDeviceVireo.h \
    Justierung/LUT.h shell/MainWindow.h app/ProgramWiring.h tools/instrument-sim/Sim.h
  write comm/CInterface.cpp '#include "CException.h"\n#include "serial/SerialPort.h"\n#include <QString>\n'
  write device/deviceNew.cpp '#include "CInterface.h"\n#include "TUnitConverter.h"\n#include "CException.h"\n'
  write models/CDeviceVireo.cpp '#include "deviceNew.h"\n#include "Clock.h"\n'
  write comm/TComMonitor.cpp '#include <QListWidget>\n#include <QApplication>\n'
  write app/ProgramWiring.cpp '#include "MainWindow.h"\n#include "CDeviceVireo.h"\n#include "LUT.h"\n'
  write shell/MainWindow.cpp '#include <QWidget>\n#include "CInterface.h"\n'
  write tools/instrument-sim/Sim.cpp '#include "MainWindow.h"\n'
}
clean_tree() { copy_fixture build_clean_tree "$tree"; }

clean_tree
expect "includes that point down pass" 0 "every include points down" "$tree"

clean_tree
write comm/CInterfaceSettings.cpp '#include "CException.h"\n#include "MainWindow.h"\n'
expect "comm including the main window fails" 1 \
  "comm/CInterfaceSettings.cpp:2: comm/ includes \"MainWindow.h\" of shell/, which lies above it" "$tree"

clean_tree
write core/CException.cpp '#include "deviceNew.h"\n'
expect "core including a device header fails" 1 "core/CException.cpp:1: core/ includes \"deviceNew.h\" of device/" "$tree"

clean_tree
write catalogue/TUnitConverter.cpp '#include "CInterface.h"\n'
expect "an include on the same level fails" 1 "of comm/, which lies on the same level" "$tree"

clean_tree
write device/CDeviceContainer.cpp '#include "CInterface.h"\n#include <QTableWidget>\n'
expect "a widget header in device fails" 1 "device/CDeviceContainer.cpp:2: widget header <QTableWidget> in device/" "$tree"

clean_tree
write models/CDeviceOstra2.cpp '#include <QtWidgets/QMessageBox>\n'
expect "a widget header by module path fails" 1 "widget header <QtWidgets/QMessageBox> in models/" "$tree"

clean_tree
write comm/CModbus.h '#include <QtWidgets>\n'
expect "the whole widget module fails" 1 "widget header <QtWidgets> in comm/" "$tree"

clean_tree
write comm/CSerial.cpp '#include <QListWidget>\n'
expect "only the traffic monitor window may use widgets in comm" 1 "comm/CSerial.cpp:1: widget header" "$tree"

clean_tree
write device/TDocParamDump.h '#include "TView.h"\n'
write shell/TView.h ''
write shell/sub/Deep.h ''
write device/Other.cpp '#  include   "sub/Deep.h"\n'
expect "every fault is listed" 1 "check-layers: 2 include(s) against the layer order" "$tree"

# Test folders: their own headers, tests/support and the program's headers pass; another test
# folder's header, by include or by include path, fails.
test_tree() {
  clean_tree
  write tests/support/ScriptedUi.h ''
  write tests/device/DeviceKit.h ''
  write tests/device/DeviceTest.cpp '#include "DeviceKit.h"\n#include "ScriptedUi.h"\n#include "deviceNew.h"\n'
  write tests/shell/ShellTest.cpp '#include "ScriptedUi.h"\n#include "MainWindow.h"\n'
  write tests/shell/CMakeLists.txt 'target_include_directories(t PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)\n'
}
test_tree
expect "tests including their own, the shared and the program's headers pass" 0 "every include points down" "$tree"

test_tree
write tests/shell/LineTest.cpp '#include "ScriptedUi.h"\n#include "DeviceKit.h"\n'
expect "a test including another test folder's header fails" 1 \
  "tests/shell/LineTest.cpp:2: tests/shell/ includes \"DeviceKit.h\" of tests/device/" "$tree"

test_tree
write tests/models/CMakeLists.txt 'add_x()\ntarget_include_directories(m PRIVATE ${CMAKE_SOURCE_DIR}/tests/device)\n'
expect "another test folder on the include path fails" 1 "tests/models/CMakeLists.txt:2: a test folder's include path" "$tree"

# Without the widget headers to compare with, the check refuses to run instead of passing.
expect_status "a wrong widgets folder is refused" 2 "not the QtWidgets include folder" "$check" "$tree" "$work"

exit $((failures > 0))
