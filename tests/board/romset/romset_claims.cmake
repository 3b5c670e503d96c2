# Zips that claim more than they hold, given to the programs that load a ROM
# set as real processes: their messages, exit codes, memory and processor
# time. A program of its own, since it needs brmark_app and the tools built.
brmark_process_tests(romset_claims_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/romset_claims.cpp
  LIBS ZLIB::ZLIB
  DEPENDS brmark_romcheck brmark_headless)
if(TARGET romset_claims_tests)
  target_compile_definitions(romset_claims_tests PRIVATE
    BRMARK_ROMCHECK="$<TARGET_FILE:brmark_romcheck>"
    BRMARK_HEADLESS="$<TARGET_FILE:brmark_headless>")
endif()
