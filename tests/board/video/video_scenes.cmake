# The video scenes of the test set against golden picture CRCs. It runs the
# whole board, so it links the runtime and is a program of its own.
add_executable(video_scenes_tests ${CMAKE_CURRENT_SOURCE_DIR}/board/video/video_scenes.cpp)
target_link_libraries(video_scenes_tests PRIVATE arcrun romset_list GTest::gtest GTest::gtest_main)
target_compile_definitions(video_scenes_tests PRIVATE BRMARK_ROMSET_DIR="${BRMARK_ROMSET_DIR}")
add_dependencies(video_scenes_tests romset)
gtest_discover_tests(video_scenes_tests DISCOVERY_TIMEOUT 120)
