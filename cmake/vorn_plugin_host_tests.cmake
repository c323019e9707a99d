# Tests of a plug-in as hosts see it: for each standard, the sources in
# <test dir>/clap/ or <test dir>/vst3/ become <plugin>_clap_tests or <plugin>_vst3_tests, built
# after the plug-in and told its bundle's path as <PLUGIN>_CLAP or <PLUGIN>_VST3. The shared
# fixtures live in tests/plugins/support/.
function(vorn_add_plugin_host_tests plugin)
    if(NOT TARGET ${plugin})
        message(FATAL_ERROR "Host tests for ${plugin}, which is no target")
    endif()
    string(TOUPPER ${plugin} upper)
    foreach(standard clap vst3)
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${standard}/*_test.cpp)
        if(NOT sources)
            continue()
        endif()
        string(TOUPPER ${standard} standard_upper)
        set(name ${plugin}_${standard}_tests)
        vorn_add_gtest(${name} SOURCES ${sources} LIBS vorn_${standard}_host vorn_allocation_counter)
        add_dependencies(${name} ${plugin})
        target_compile_definitions(${name} PRIVATE
            ${upper}_${standard_upper}="$<TARGET_PROPERTY:${plugin},VORN_${standard_upper}_BUNDLE>")
    endforeach()
endfunction()
