# Interface targets that every project target links privately: warnings and sanitizers.

add_library(vorn_warnings INTERFACE)
target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${VORN_WERROR}>:-Werror>)

add_library(vorn_sanitizers INTERFACE)
if(VORN_SANITIZE)
    list(JOIN VORN_SANITIZE "," vorn_sanitize_list)
    target_compile_options(vorn_sanitizers INTERFACE -fsanitize=${vorn_sanitize_list}
                           -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(vorn_sanitizers INTERFACE -fsanitize=${vorn_sanitize_list})
endif()

# Common settings for a project target: warnings, sanitizers.
function(vorn_target_defaults target)
    target_link_libraries(${target} PRIVATE vorn_warnings vorn_sanitizers)
endfunction()

# Adds every direct subdirectory of `dir`, in name order; each holds a CMakeLists.txt.
function(vorn_add_subdirectories dir)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${dir}/${child})
            add_subdirectory(${dir}/${child})
        endif()
    endforeach()
endfunction()

# A GoogleTest executable from `sources`, registered with CTest test by test.
# Extra arguments after LIBS are linked; LABELS are attached to every test.
function(vorn_add_gtest name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    vorn_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
    # A LIBS entry that names no target (a renamed one) fails the configure, not the link.
    set_target_properties(${name} PROPERTIES LINK_LIBRARIES_ONLY_TARGETS ON)
    # Shared test code is included by its path from the repository's root (tests/...).
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    set(test_properties TIMEOUT 600)
    if(arg_LABELS)
        list(APPEND test_properties LABELS "${arg_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${test_properties})
endfunction()
