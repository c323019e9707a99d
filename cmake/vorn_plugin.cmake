# vorn_add_plugin(<target> NAME <display name> CLASS <C++ type> HEADER <header>
#                 [SOURCES <files>...] [LIBS <targets>...] [TEST_ONLY])
#
# Builds one plug-in shared library that exposes <C++ type> (declared in <header>) as CLAP and as
# VST3. A generated entry file instantiates both wrappers with VORN_EXPORT_PLUGIN; SOURCES are
# compiled into the library beside it and LIBS (the plug-in's DSP library) linked into it.
#
# Only the entry symbols are exported: the library and everything linked into it are built with
# hidden visibility and linked with a version script. The library is laid out twice:
#   <bundles>/<display name>.clap
#   <bundles>/<display name>.vst3/Contents/x86_64-linux/<display name>.so
# where <bundles> is build/<preset>/bundles, or build/<preset>/test_bundles for TEST_ONLY plug-ins
# (which the install script then never sees).
#
# The target gets the properties VORN_CLAP_BUNDLE (the .clap file) and VORN_VST3_BUNDLE (the
# .vst3 directory), for tests: $<TARGET_PROPERTY:<target>,VORN_CLAP_BUNDLE>.
set(VORN_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/plugin_exports.map)
set(VORN_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundles)
set(VORN_TEST_BUNDLE_DIR ${CMAKE_BINARY_DIR}/test_bundles)
set_property(GLOBAL PROPERTY VORN_PLUGINS "")

function(vorn_add_plugin target)
    cmake_parse_arguments(arg "TEST_ONLY" "NAME;CLASS;HEADER" "SOURCES;LIBS" ${ARGN})
    foreach(required NAME CLASS HEADER)
        if(NOT arg_${required})
            message(FATAL_ERROR "vorn_add_plugin(${target}): ${required} is required")
        endif()
    endforeach()

    # The class header must be where the generated entry file can include it from: the plug-in's
    # folder, its src/, or an include directory of one of LIBS. A misspelt name stops here.
    set(header_dirs ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/src)
    foreach(lib IN LISTS arg_LIBS)
        if(TARGET ${lib})
            get_target_property(lib_dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
            if(lib_dirs)
                list(APPEND header_dirs ${lib_dirs})
            endif()
        endif()
    endforeach()
    set(header_found FALSE)
    foreach(dir IN LISTS header_dirs)
        if(EXISTS ${dir}/${arg_HEADER})
            set(header_found TRUE)
        endif()
    endforeach()
    if(NOT header_found)
        list(REMOVE_DUPLICATES header_dirs)
        list(JOIN header_dirs ", " searched)
        message(FATAL_ERROR "vorn_add_plugin(${target}): HEADER ${arg_HEADER} is in none of "
                            "${searched}")
    endif()

    set(entry ${CMAKE_CURRENT_BINARY_DIR}/${target}_entry.cpp)
    file(CONFIGURE OUTPUT ${entry} CONTENT
        "#include \"${arg_HEADER}\"\n#include \"wrapper/export_plugin.hpp\"\n\nVORN_EXPORT_PLUGIN(${arg_CLASS})\n")
    add_library(${target} SHARED ${entry} ${arg_SOURCES})
    vorn_target_defaults(${target})
    target_link_libraries(${target} PRIVATE ${arg_LIBS} vorn)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${VORN_EXPORTS_MAP})
    # The version script keeps every symbol but the entry points local, also those that static
    # libraries linked in would otherwise export.
    target_link_options(${target} PRIVATE -Wl,--version-script=${VORN_EXPORTS_MAP}
                        -Wl,--exclude-libs,ALL)
    if(NOT VORN_SANITIZE)
        # Sanitizer runtimes live in the host executable, so only plain builds can insist on this.
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()

    if(arg_TEST_ONLY)
        set(bundle_dir ${VORN_TEST_BUNDLE_DIR})
    else()
        set(bundle_dir ${VORN_BUNDLE_DIR})
        set_property(GLOBAL APPEND PROPERTY VORN_PLUGINS ${target})
    endif()
    set(clap_bundle ${bundle_dir}/${arg_NAME}.clap)
    set(vst3_bundle ${bundle_dir}/${arg_NAME}.vst3)
    set(vst3_dir ${vst3_bundle}/Contents/x86_64-linux)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${vst3_dir}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${clap_bundle}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${vst3_dir}/${arg_NAME}.so
        VERBATIM)
    set_target_properties(${target} PROPERTIES
        VORN_CLAP_BUNDLE ${clap_bundle}
        VORN_VST3_BUNDLE ${vst3_bundle})
endfunction()
