# Installs the build into a scratch prefix and checks that every file a user needs is there.
set(PREFIX ${BUILD}/install-check)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(path bin/quarlow bin/quarlow-cli share/applications/quarlow.desktop
        share/icons/hicolor/64x64/apps/quarlow.png share/quarlow/sample/missions/sample/scene2.bin
        share/quarlow/sample/missions/sample/scene.4ds share/quarlow/sample/missions/sample/cache.bin
        share/quarlow/sample/models/crate.4ds share/quarlow/sample/maps/brick.bmp
        share/quarlow/sample/anims/walk.5ds)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/quarlow.desktop desktop)
if(NOT desktop MATCHES "Exec=quarlow")
  message(FATAL_ERROR "the menu entry does not start quarlow")
endif()
file(REMOVE_RECURSE ${PREFIX})
