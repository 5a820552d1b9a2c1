# The world file tests again, with the reader and writer built under AddressSanitizer, so that a
# truncated or hostile world file that makes the loader read or write past a buffer fails the test.
if(G2_ASAN)
  file(GLOB G2_ASAN_WORLD_SRC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/world/world_file*.cpp)
  add_executable(test_world_file_asan ${CMAKE_CURRENT_SOURCE_DIR}/test_world_file.cpp ${G2_ASAN_WORLD_SRC})
  target_include_directories(test_world_file_asan PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(test_world_file_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(test_world_file_asan PRIVATE -fsanitize=address)
  target_link_libraries(test_world_file_asan PRIVATE GTest::gtest GTest::gtest_main)
  add_test(NAME world_file_asan COMMAND test_world_file_asan)
endif()
