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
      # Where links cannot be made (Windows without the right to), the
      # folders' parent serves: it builds alike, only without the check.
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${name} SYMBOLIC RESULT failed)
      if(failed)
        get_filename_component(dir ${CMAKE_SOURCE_DIR}/${folder} DIRECTORY)
        break()
      endif()
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# dorvane_layer(<target> FOLDERS <folder>... [USES <target>...])
#
# The static library of one layer, using only the layers it names.
function(dorvane_layer target)
  cmake_parse_arguments(L "" "" "FOLDERS;USES" ${ARGN})
  add_library(${target} STATIC)
  dorvane_include_folders(${target} ${L_FOLDERS})
  target_link_libraries(${target} PUBLIC ${L_USES})
endfunction()
