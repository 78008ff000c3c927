# Layers and the folders their includes may name.
set(DORVANE_WIN32_LIBS comctl32 shell32 ole32 oleaut32 uuid comdlg32 gdi32 user32 kernel32)

# dorvane_include_folders(<target> <folder>...)
#
# Lets the target (and what links it) include "<folder>/X.h" for the given
# folders of the source tree, and no others: its include folder in the build
# tree holds one link per source folder.
function(dorvane_include_folders target)
  set(dir ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder IN LISTS ARGN)
    get_filename_component(name ${folder} NAME)
    if(NOT EXISTS ${dir}/${name})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${name} SYMBOLIC RESULT failed)
      if(failed)
        # Where links cannot be made (Windows without the right to), the
        # folders' parent serves: it builds alike, but every layer then sees
        # every folder, so the layer checks fail rather than pass unchecked.
        set(reason "no symbolic link could be made in ${dir} (${failed})")
        get_property(known GLOBAL PROPERTY DORVANE_LAYERS_UNCHECKED)
        if(NOT known)
          message(WARNING "The layers are NOT checked in this build folder: ${reason}. "
            "It builds, but an include that goes up a layer compiles too; the layers.* tests fail.")
          set_property(GLOBAL PROPERTY DORVANE_LAYERS_UNCHECKED "${reason}")
        endif()
        get_filename_component(dir ${CMAKE_SOURCE_DIR}/${folder} DIRECTORY)
        break()
      endif()
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# dorvane_layer(<target> FOLDER <folder> [USES <target or library>...])
#
# The static library of one folder, using only the layers it names (and
# what those use). The folder's own CMakeLists.txt adds its sources.
function(dorvane_layer target)
  cmake_parse_arguments(L "" "FOLDER" "USES" ${ARGN})
  add_library(${target} STATIC)
  dorvane_include_folders(${target} ${L_FOLDER})
  target_link_libraries(${target} PUBLIC ${L_USES})
  set_property(GLOBAL APPEND PROPERTY DORVANE_LAYER_FOLDERS ${L_FOLDER})
  set_property(GLOBAL PROPERTY DORVANE_LAYER_TARGET_${L_FOLDER} ${target})
endfunction()

# dorvane_layer_check(<folder> [SEES <folder>...])
#
# The folders one layer's sources may include besides its own: a test
# `layers.<folder>` compiles every header of the folder and one of each
# folder it sees with that layer's include folders, and one header of every
# other layer's folder, which must not be found. The tests are made once
# every folder is known, so that each layer is checked against all the
# others whatever order the folders are added in; a layer without a check
# stops the configure.
function(dorvane_layer_check folder)
  cmake_parse_arguments(C "" "" "SEES" ${ARGN})
  get_property(pending GLOBAL PROPERTY DORVANE_LAYER_CHECKS)
  if(NOT pending)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _dorvane_add_layer_checks)
  endif()
  set_property(GLOBAL APPEND PROPERTY DORVANE_LAYER_CHECKS ${folder})
  set_property(GLOBAL PROPERTY DORVANE_LAYER_SEES_${folder} ${C_SEES})
endfunction()

function(_dorvane_add_layer_checks)
  get_property(folders GLOBAL PROPERTY DORVANE_LAYER_FOLDERS)
  get_property(checked GLOBAL PROPERTY DORVANE_LAYER_CHECKS)
  get_property(unchecked GLOBAL PROPERTY DORVANE_LAYERS_UNCHECKED)
  foreach(folder IN LISTS folders)
    if(NOT folder IN_LIST checked)
      message(FATAL_ERROR "The layer ${folder}/ has no check: add dorvane_layer_check(${folder} SEES ...) "
        "to tests/CMakeLists.txt")
    endif()
  endforeach()
  foreach(folder IN LISTS checked)
    if(NOT folder IN_LIST folders)
      message(FATAL_ERROR "dorvane_layer_check(${folder}): no layer has that folder")
    endif()
    get_property(target GLOBAL PROPERTY DORVANE_LAYER_TARGET_${folder})
    get_property(sees GLOBAL PROPERTY DORVANE_LAYER_SEES_${folder})
    set(refuses ${folders})
    list(REMOVE_ITEM refuses ${folder} ${sees})
    add_test(NAME layers.${folder}
      COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
        "-DINCLUDES=$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
        "-DDEFINITIONS=$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>"
        -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLAYER=${folder} "-DSEES=${sees}" "-DREFUSES=${refuses}"
        "-DUNCHECKED=${unchecked}" -DWORK=${CMAKE_BINARY_DIR}/tests/layers/${folder}
        -P ${CMAKE_SOURCE_DIR}/tests/layers/CheckIncludes.cmake)
  endforeach()
endfunction()
