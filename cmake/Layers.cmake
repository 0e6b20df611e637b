# The layers of the program as the build enforces them. Each layer is one static library that
# links only layers below it, and each has an include root of its own in the build tree that
# holds links to just its folders. Include roots reach a target only through PUBLIC include
# directories along the link chain, so a header of a higher layer is not found: a wrong
# #include fails to compile, not only to link.

include(${CMAKE_CURRENT_LIST_DIR}/PlatformSources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorSources.cmake)

set(ZEK_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layers)

# zek_include_root(<name> <folder>...): an include root under the build tree holding a link to
# each source folder; its path goes into ZEK_ROOT_<name>.
function(zek_include_root name)
  set(root ${ZEK_LAYER_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${ARGN})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(ZEK_ROOT_${name} ${root} PARENT_SCOPE)
endfunction()

# zek_layer(<target> FOLDERS <folder>... [EXCLUDE <file>...] [LINKS <library>...]): the layer's
# library from every .cpp under its folders that the target system builds (PlatformSources.cmake),
# with its include root as a PUBLIC include directory and the libraries below it linked PUBLIC.
function(zek_layer target)
  cmake_parse_arguments(LAYER "" "" "FOLDERS;EXCLUDE;LINKS" ${ARGN})
  set(sources "")
  foreach(folder ${LAYER_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(file ${LAYER_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  zek_platform_sources(sources)
  zek_include_root(${target} ${LAYER_FOLDERS})
  add_library(${target} STATIC ${sources})
  zek_processor_sources(${sources})
  target_include_directories(${target} PUBLIC ${ZEK_ROOT_${target}})
  target_link_libraries(${target} PUBLIC ${LAYER_LINKS})
  zek_warnings(${target})
endfunction()

# Every library that `target` links, directly or through the libraries it links, into `out`.
function(zek_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(direct ${item} LINK_LIBRARIES)
      get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
      foreach(list direct interface)
        if(${list})
          list(APPEND pending ${${list}})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when `target` would link any of the FORBID libraries.
function(zek_forbid_links target)
  cmake_parse_arguments(CHECK "" "" "FORBID" ${ARGN})
  zek_link_closure(${target} closure)
  foreach(library ${CHECK_FORBID})
    if(library IN_LIST closure)
      message(FATAL_ERROR "${target} must not link ${library}, but its link chain reaches it")
    endif()
  endforeach()
endfunction()

# ctest cases that compile a one-line file with the include directories of each layer's library:
# a header of the layer itself must be found (which shows that the probe sees what the library's
# own sources see), a header of any layer above must not. LAYERS is the list of library=header
# pairs, lowest layer first; ALLOWED names library>folder pairs left out.
function(zek_layer_include_tests)
  cmake_parse_arguments(PROBE "" "" "LAYERS;ALLOWED" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/layerprobes)
  file(MAKE_DIRECTORY ${dir})
  list(LENGTH PROBE_LAYERS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    list(GET PROBE_LAYERS ${i} entry)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
    set(library ${CMAKE_MATCH_1})
    set(flags "-I$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,;-I>")
    foreach(j RANGE ${last})
      list(GET PROBE_LAYERS ${j} other)
      string(REGEX MATCH "^([^=]+)=(.*)$" _ "${other}")
      set(otherLibrary ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      string(REGEX MATCH "^[^/]+" folder "${header}")
      if(j GREATER i)
        if("${library}>${folder}" IN_LIST PROBE_ALLOWED)
          continue()
        endif()
        set(name ${library}_cannot_include_${folder})
        set(expect "${header}: No such file")
      elseif(j EQUAL i)
        set(name ${library}_includes_${folder})
        set(expect "")
      else()
        continue()
      endif()
      file(WRITE ${dir}/${name}.cpp "#include \"${header}\"\n")
      add_test(NAME layers.${name}
        COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only "${flags}" ${dir}/${name}.cpp
        COMMAND_EXPAND_LISTS)
      set_tests_properties(layers.${name} PROPERTIES LABELS layers)
      if(expect)
        set_tests_properties(layers.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expect}")
      endif()
    endforeach()
  endforeach()
endfunction()
