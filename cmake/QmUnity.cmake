# QM_UNITY_BUILD: each shared product library is compiled a few source files
# at a time as one unit (CMake's unity build, 8 files a unit). Parsing the
# headers was about two thirds of a product file's compile under the
# sanitizers, and a unit parses them once (eight files of the core: 8.7 CPU
# seconds as one unit, 20.4 one by one). Static libraries stay one file an
# object, so a program still takes from them only the objects it needs; tests,
# benchmarks and fuzz targets too (a test program is mostly one file, and
# their file-local helpers often share names). Off by default, so an edit
# recompiles one file; the test command's builds, which start from nothing on
# a fresh machine, turn it on.
option(QM_UNITY_BUILD "Compile the product libraries' sources a few at a time as one unit" OFF)

# Sources that cannot share a unit with their neighbours (file-local names
# of the same spelling, or feature macros that must come before any system
# header), relative to the top folder.
set(QM_UNITY_APART
  framework/core/string/string.util.cpp
  framework/pinwheel/frames.c
  framework/pinwheel/globe.c
  quillmoor/base/node/enode.mesh.cpp
  quillmoor/base/pack/pack.reader.cpp
  quillmoor/base/pack/pack.writer.cpp
  quillmoor/base/scripting/nmea.parser.cpp
  quillmoor/client/planet/cloud.renderer.cpp
  quillmoor/client/planet/halo.cpp
  quillmoor/client/scripting/planet.api.cpp
  quillmoor/client/scripting/view.api.cpp
  quillmoor/client/ui/compass.controller.cpp
  quillmoor/client/ui/compass.motion.cpp
  quillmoor/layer/format/node.tile.cpp
  quillmoor/localserver/requests/clientmap.request.cpp
  quillmoor/scenegraph/api/node.classes.api.cpp
  quillmoor/scenegraph/model.source.cpp
  quillmoor/scenegraph/renderers/renderer.fixed.cpp
  quillmoor/scenegraph/renderers/renderer.shader.cpp
  quillmoor/scenegraph/scenegraph.shapes.cpp
  tools/worldbuilder/world.layers.cpp
)

# Called once at the end of the top-level CMakeLists.txt: every shared or
# module library declared below `dir` outside test, bench and fuzz folders.
function(qm_unity_product_libraries dir)
  if(NOT QM_UNITY_BUILD)
    return()
  endif()
  qm_product_libraries_below("${dir}" "SHARED|MODULE" libraries)
  foreach(t IN LISTS libraries)
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON)
    get_target_property(source_dir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    foreach(src IN LISTS sources)
      get_filename_component(path "${src}" ABSOLUTE BASE_DIR "${source_dir}")
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
      if(relative IN_LIST QM_UNITY_APART)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
