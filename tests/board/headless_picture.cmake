# The headless runner writes the picture of a chosen frame at its real width.
add_test(NAME HeadlessRunner.WritesTheWidePicture
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brmark_headless> -DSET=${BRMARK_ROMSET_DIR}/brmark
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/headless_wide_scene.ppm
          -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/headless_picture.cmake)
# ... and refuses frame numbers it could not honour.
add_test(NAME HeadlessRunner.RefusesBadFrameNumbers
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brmark_headless> -DSET=${BRMARK_ROMSET_DIR}/brmark
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/headless_refused.ppm
          -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/headless_refuses.cmake)
# ... and refuses, before it runs, a picture or sound file it cannot write.
add_test(NAME HeadlessRunner.RefusesFilesItCannotWrite
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brmark_headless> -DSET=${BRMARK_ROMSET_DIR}/brmark
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/headless_unwritable
          -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/headless_unwritable.cmake)
