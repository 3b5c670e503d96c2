# The set-up script against a fake apt-get, in a cache folder of its own.
foreach(case OtherSuiteServesWhenOneListFails TakesThePinnedVersionNotTheNewest
    KeepsTheCachedPinWhenTheArchiveMovedOn NamesTheWantedVersionWhenNotOffered SaysWhyWhenNoListCanBeRead
    SaysWhyWhenTheDownloadFails SaysWhyWhenSDLDoesNotConfigure SaysWhyWhenSDLDoesNotBuild
    SaysWhyWhenDearImGuiLooksWrong SaysWhyWhenPackagesDoNotInstall)
  add_test(NAME Deps.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/deps_test.sh ${CMAKE_SOURCE_DIR} ${case})
endforeach()

# The installed programs, moved elsewhere, run with the library installed
# beside them. The launcher's window needs the shared display.
if(TARGET brmark_app)
  add_test(NAME Install.RunsFromAMovedFolder
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/install_test.sh ${CMAKE_BINARY_DIR}
      ${BRMARK_ROMSET_DIR}/brmark.zip)
  set_tests_properties(Install.RunsFromAMovedFolder PROPERTIES RESOURCE_LOCK shared_display)
endif()

# The run paths of every program in the build tree.
set(_run_path_programs)
foreach(program brmark_app brmark-launcher launcher_standin)
  if(TARGET ${program})
    list(APPEND _run_path_programs $<TARGET_FILE:${program}>)
  endif()
endforeach()
add_test(NAME RunPaths.NoEmptyEntry
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/run_paths_test.sh ${CMAKE_BINARY_DIR} ${_run_path_programs})
