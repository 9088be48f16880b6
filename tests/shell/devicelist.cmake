# The device list, the pages, the set-point controls and the bus address and tag name dialogs of the
# main window against database instruments on the simulator.
trelvan_test(shell_devicelist_sim LABEL shell PARTS 2 TOGETHER
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DeviceListTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ErrorWindowCatcher.h
  LIBS models shell device devicedbbuilder instrument_sim_db trelvan_test_support)
add_dependencies(shell_devicelist_sim device_db)
