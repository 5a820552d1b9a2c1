# The MIDI reader tests again, with the sequencer and the FM chip built under AddressSanitizer,
# so that a hostile or truncated file that makes them read past its bytes fails the test.
if(G2_ASAN)
  file(GLOB G2_ASAN_MIDI_SRC CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/midi/*.cpp ${CMAKE_SOURCE_DIR}/src/fm/*.cpp)
  add_executable(test_midi_reader_asan ${CMAKE_CURRENT_SOURCE_DIR}/test_midi_reader.cpp
    ${G2_ASAN_MIDI_SRC})
  target_include_directories(test_midi_reader_asan PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(test_midi_reader_asan PRIVATE -fsanitize=address -fno-omit-frame-pointer)
  target_link_options(test_midi_reader_asan PRIVATE -fsanitize=address)
  target_link_libraries(test_midi_reader_asan PRIVATE GTest::gtest GTest::gtest_main)
  add_test(NAME midi_reader_asan COMMAND test_midi_reader_asan)
endif()
