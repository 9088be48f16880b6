# The device list, the pages, the set-point controls and the bus address and tag name dialogs of the
# main window against database instruments on the simulator.
trelvan_test(shell_devicelist_sim LABEL shell
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DeviceListTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/DeviceListLine.h
  LIBS models shell device devicedbbuilder instrument_sim_db trelvan_test_support)
target_include_directories(shell_devicelist_sim PRIVATE ${CMAKE_SOURCE_DIR}/tests/device)
add_dependencies(shell_devicelist_sim device_db)
