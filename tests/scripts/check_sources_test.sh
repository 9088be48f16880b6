#!/usr/bin/env bash
# check-sources.sh against small source trees: a tree whose files are all listed passes (plain names,
# subfolder paths, paths from the current or the top folder, an included .cmake file, a build tree
# and hidden folders left out); a file listed nowhere, listed only in a comment, only in another
# folder's CMakeLists or only as part of a longer name, a folder without a CMakeLists, an unnamed
# .cmake file, a glob of sources and a test source not named <What>Test.cpp each fail and name the
# file.
#   check_sources_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
check="$source_dir/scripts/check-sources.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/expect.sh"

tree="$work/tree"
write() { # write FILE TEXT
  make_folder_of "$tree/$1"
  printf '%b' "$2" >"$tree/$1"
}
build_clean_tree() {
  rm -rf "$tree"
  write CMakeLists.txt 'include(cmake/Rules.cmake)\nadd_subdirectory(comm)\nadd_executable(P app/main.cpp)\n'
  write cmake/Rules.cmake '# rules\n'
  write app/main.cpp ''
  write comm/CMakeLists.txt 'lib(comm\n  CSerial.cpp\n  CSerial.h\n  "CModbus.cpp" ${CMAKE_CURRENT_SOURCE_DIR}/CModbus.h\n  serial/Port.cpp)\n'
  for f in CSerial.cpp CSerial.h CModbus.cpp CModbus.h serial/Port.cpp; do write "comm/$f" ''; done
  write device/CMakeLists.txt 'lib(device Dev.cpp ${CMAKE_SOURCE_DIR}/device/builder/Gen.cpp)\nfile(GLOB DATA CONFIGURE_DEPENDS data/*.csv)\n'
  write device/Dev.cpp ''
  write device/builder/Gen.cpp ''
  write device/data/table.csv ''
  write tests/shell/CMakeLists.txt 'include(extra.cmake)\n'
  write tests/shell/extra.cmake 'test(x SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ShellTest.cpp Kit.h)\n'
  write tests/shell/ShellTest.cpp ''
  write tests/shell/Kit.h ''
  # a build tree inside the source tree and a hidden folder hold files no CMakeLists names
  write build/CMakeCache.txt ''
  write build/comm_autogen/mocs_compilation.cpp ''
  write .git/hooks/sample.cpp ''
}
clean_tree() { copy_fixture build_clean_tree "$tree"; }

clean_tree
expect_status "a tree with every file listed passes" 0 "every source file is listed" "$check" "$tree"

clean_tree
write comm/CProtocolOstra.cpp ''
expect_status "a new file listed nowhere fails" 1 "comm/CProtocolOstra.cpp: listed in no CMakeLists" "$check" "$tree"

clean_tree
write comm/enumCastType.h ''
expect_status "an unlisted header fails" 1 "comm/enumCastType.h: listed in no CMakeLists" "$check" "$tree"

clean_tree
write comm/Old.cpp ''
write comm/CMakeLists.txt 'lib(comm CSerial.cpp CSerial.h CModbus.cpp CModbus.h serial/Port.cpp) # Old.cpp\n'
expect_status "a name in a comment does not list the file" 1 "comm/Old.cpp: listed in no CMakeLists" "$check" "$tree"

clean_tree
write device/Shared.cpp ''
write comm/Shared.cpp ''
write comm/CMakeLists.txt 'lib(comm CSerial.cpp CSerial.h CModbus.cpp CModbus.h serial/Port.cpp Shared.cpp)\n'
expect_status "another folder's list does not cover a file" 1 "device/Shared.cpp: listed in no CMakeLists" "$check" "$tree"

clean_tree
write comm/Modbus.cpp ''
expect_status "a longer name does not list a shorter one" 1 "comm/Modbus.cpp: listed in no CMakeLists" "$check" "$tree"

clean_tree
write datalogger/CLogger.cpp ''
write datalogger/CLogger.h ''
expect_status "a folder without a CMakeLists fails" 1 "datalogger/CLogger.h: listed in no CMakeLists" "$check" "$tree"

clean_tree
write tests/shell/more.cmake 'test(y SOURCES ShellTest.cpp)\n'
expect_status "an unnamed .cmake file fails" 1 "tests/shell/more.cmake: listed in no CMakeLists" "$check" "$tree"

clean_tree
write comm/CMakeLists.txt '# Ports.\nfile(GLOB COMM_SOURCES CONFIGURE_DEPENDS\n  ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)\nlib(comm CSerial.cpp CSerial.h CModbus.cpp CModbus.h serial/Port.cpp)\n'
expect_status "a glob of sources fails, even over listed files" 1 "comm/CMakeLists.txt:2: sources are globbed" "$check" "$tree"

clean_tree
write device/CMakeLists.txt 'file(GLOB_RECURSE ALL ${CMAKE_CURRENT_SOURCE_DIR}/*)\nlib(device Dev.cpp builder/Gen.cpp)\n'
expect_status "a glob of every file fails" 1 "device/CMakeLists.txt:1: sources are globbed" "$check" "$tree"

clean_tree
write tests/shell/test_zoom.cpp ''
write tests/shell/tst_Polling.cpp ''
write tests/shell/extra.cmake 'test(x SOURCES ShellTest.cpp Kit.h test_zoom.cpp tst_Polling.cpp)\n'
expect_status "a test source named otherwise fails" 1 "tests/shell/tst_Polling.cpp: a test source is named <What>Test.cpp" "$check" "$tree"

clean_tree
write tests/support/TestMain.cpp ''
write tests/CMakeLists.txt 'lib(support support/TestMain.cpp)\n'
expect_status "helpers in tests/support are named freely" 0 "every source file is listed" "$check" "$tree"

clean_tree
write comm/A.cpp ''
write comm/B.h ''
expect_status "every fault is listed" 1 "check-sources: 2 fault(s)" "$check" "$tree"

exit $((failures > 0))
