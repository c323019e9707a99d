# The plug-in libraries built in this tree, as a generated header for the reliability and stress
# tests: target `vorn_plugin_library_list` gives the header `plugin_library_list.inc` and builds
# the libraries first. VORN_RELIABILITY_PLUGINS names them; each must exist, so that a renamed
# plug-in fails the configure instead of dropping out of the tests.
include_guard(GLOBAL)

set(VORN_RELIABILITY_PLUGINS quorvantilla crossover glossomber velthorine orrenquiste dunmarrowel
                             kestrabound vorn_test_plugin)
set(entries "")
foreach(target IN LISTS VORN_RELIABILITY_PLUGINS)
    if(NOT TARGET ${target})
        message(FATAL_ERROR "The reliability and stress tests load ${target}, which is no target")
    endif()
    string(APPEND entries "    {\"${target}\", \"$<TARGET_FILE:${target}>\",\n"
                          "     \"$<TARGET_PROPERTY:${target},VORN_VST3_BUNDLE>\"},\n")
endforeach()
set(list_dir ${CMAKE_BINARY_DIR}/generated/plugin_library_list)
file(GENERATE OUTPUT ${list_dir}/plugin_library_list.inc CONTENT "${entries}")
add_library(vorn_plugin_library_list INTERFACE)
target_include_directories(vorn_plugin_library_list INTERFACE ${list_dir} ${CMAKE_CURRENT_LIST_DIR})
add_dependencies(vorn_plugin_library_list ${VORN_RELIABILITY_PLUGINS})
