# The bill grids' popup menu: size-matrix rows without a window, and the menu, the store stock window and the
# vertical export against the in-process service with its demo account; the photo viewer of the master data.
dumo_add_test(NAME test_size_grid_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_size_grid_rows.cpp LIBS common)
if(TARGET ui AND TARGET server_lib AND TARGET client_testkit)
  dumo_add_test(NAME test_grid_popup_menu QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_grid_popup_menu.cpp
                LIBS common server_lib client_testkit Qt6::Test ${CMAKE_DL_LIBS} TIMEOUT 120)
  target_include_directories(test_grid_popup_menu PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                             ${CMAKE_SOURCE_DIR}/tests/masterdata)
  target_compile_definitions(test_grid_popup_menu PRIVATE DUMO_FAKE_SHEETOR_DIR="${CMAKE_BINARY_DIR}/fake-sheetor/")
  add_dependencies(test_grid_popup_menu fake_sheetor)
  if(TARGET masterdata)
    dumo_add_test(NAME test_goods_photo QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_goods_photo.cpp
                  LIBS masterdata common server_lib client_testkit Qt6::Test TIMEOUT 120)
    target_include_directories(test_goods_photo PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/support
                               ${CMAKE_SOURCE_DIR}/tests/masterdata)
  endif()
endif()
