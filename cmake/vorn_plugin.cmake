# vorn_add_plugin(<target> NAME <display name> CLASS <C++ type> HEADER <header> [LIBS <targets>...])
#
# Builds one plug-in shared library that exposes <C++ type> as CLAP and as VST3, exports only the
# entry symbols, and lays it out twice under build/<preset>/bundles/:
#   <display name>.clap
#   <display name>.vst3/Contents/x86_64-linux/<display name>.so
set(VORN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map)
set(VORN_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundles)
set_property(GLOBAL PROPERTY VORN_PLUGINS "")

function(vorn_add_plugin target)
    cmake_parse_arguments(arg "" "NAME;CLASS;HEADER" "LIBS" ${ARGN})
    set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}_entry.cpp)
    file(CONFIGURE OUTPUT ${entry} CONTENT
        "#include \"${arg_HEADER}\"\n#include \"wrapper/export_plugin.hpp\"\n\nVORN_EXPORT_PLUGIN(${arg_CLASS})\n")
    add_library(${target} SHARED ${entry})
    vorn_target_defaults(${target})
    target_link_libraries(${target} PRIVATE ${arg_LIBS} vorn)
    target_link_options(${target} PRIVATE -Wl,--version-script=${VORN_EXPORTS_MAP})
    if(NOT VORN_SANITIZE)
        # Sanitizer runtimes live in the host executable, so only plain builds can insist on this.
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${VORN_EXPORTS_MAP})

    set(clap_bundle ${VORN_BUNDLE_DIR}/${arg_NAME}.clap)
    set(vst3_dir ${VORN_BUNDLE_DIR}/${arg_NAME}.vst3/Contents/x86_64-linux)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${vst3_dir}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${clap_bundle}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${vst3_dir}/${arg_NAME}.so
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY VORN_PLUGINS ${target})
    set_target_properties(${target} PROPERTIES
        VORN_CLAP_BUNDLE ${clap_bundle}
        VORN_VST3_BUNDLE ${VORN_BUNDLE_DIR}/${arg_NAME}.vst3)
endfunction()
