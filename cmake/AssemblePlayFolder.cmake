# Assembles a play folder's game folder the way a released one is laid out: the game's data in one pack, and
# beside it only what is read outside the packs: the settings (*.cfg, which a pure server leaves loose) and the
# native modules, which load from plain files (the pack holds a copy of each, which the pure check names).
#
#   cmake -DSOURCES="<folder>;<folder>" -DGAME=<game folder> -DPACK=<pack name> -P AssemblePlayFolder.cmake
#
# Later source folders win where two hold the same file.
cmake_minimum_required(VERSION 3.20)
set(stage ${GAME}/.pack)
file(REMOVE_RECURSE ${stage})
foreach(source IN LISTS SOURCES)
  file(COPY ${source}/ DESTINATION ${stage})
endforeach()
file(GLOB_RECURSE members RELATIVE ${stage} ${stage}/*)
list(SORT members)
set(packed)
foreach(member IN LISTS members)
  get_filename_component(folder ${member} DIRECTORY)
  if(member MATCHES "\\.cfg$")
    file(COPY ${stage}/${member} DESTINATION ${GAME}/${folder})
  else()
    list(APPEND packed ${member})
    if(folder STREQUAL "mp")
      file(COPY ${stage}/${member} DESTINATION ${GAME}/mp)
    endif()
  endif()
endforeach()
file(REMOVE ${GAME}/${PACK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${GAME}/${PACK} --format=zip -- ${packed}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${stage})
if(failed)
  message(FATAL_ERROR "could not write ${GAME}/${PACK}")
endif()
