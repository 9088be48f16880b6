# The main window's communication machine and polling against database instruments on the simulator.
trelvan_test(shell_commstate_polling LABEL shell PARTS 2 TOGETHER
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CommstateTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/PollingTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/CommstateLine.h
  LIBS models shell device devicedbbuilder instrument_sim_db trelvan_test_support)
add_dependencies(shell_commstate_polling device_db)
