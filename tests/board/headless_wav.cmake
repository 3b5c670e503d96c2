# The headless runner writes the sound of its run as a WAV file.
add_test(NAME HeadlessRunner.WritesTheSoundOfTheRun
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:brmark_headless> -DSET=${BRMARK_ROMSET_DIR}/brmark
          -DOUT=${CMAKE_CURRENT_BINARY_DIR}/headless_sound.wav
          -P ${CMAKE_CURRENT_SOURCE_DIR}/board/scripts/headless_wav.cmake)
