# lite_layer_includes(TARGET SCOPE PATH...): TARGET's include directory shows only the given folders or
# files of the source tree, by their paths from its root, so that sources keep their root-relative
# spellings ("frame/plan.h"). The directory is a tree of symbolic links in the build tree, one per
# target; a target sees its own PATHs and, through linking, what the targets it links show in their
# interface. A header of a layer the target does not link is therefore not found and the build fails.
function(lite_layer_includes target scope)
  set(root ${PROJECT_BINARY_DIR}/layer_includes/${target})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "lite_layer_includes: ${target} shows ${path}, which is not in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
