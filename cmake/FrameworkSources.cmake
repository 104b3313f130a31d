# The framework's own translation units are compiled without warnings: its headers
# raise hundreds under our compiler (GCC 12's -Wdangling-pointer inside ListenerList
# alone gives well over a hundred), none of them ours to mend, and they would bury
# the few lines a build should show. Our own sources keep every warning of
# juce::juce_recommended_warning_flags.
#
# A source counts as the framework's when its path lies in one of the folders of
# AURELIN_FRAMEWORK_SOURCE_FOLDERS; a folder of patched framework sources joins them with
#
#     list (APPEND AURELIN_FRAMEWORK_SOURCE_FOLDERS "${CMAKE_BINARY_DIR}/some-folder")
#
# before the top-level CMakeLists.txt calls aurelin_quiet_framework_sources(), last of all.

set (AURELIN_FRAMEWORK_SOURCE_FOLDERS "${JUCE_MODULES_DIR}")

# Every folder of the build that defines targets: the source properties below are
# seen only by targets of the folders they are set for.
function (_aurelin_build_folders folder result)
    set (folders "${folder}")
    get_property (children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)

    foreach (child IN LISTS children)
        _aurelin_build_folders ("${child}" grandchildren)
        list (APPEND folders ${grandchildren})
    endforeach()

    set (${result} ${folders} PARENT_SCOPE)
endfunction()

function (aurelin_quiet_framework_sources)
    if (MSVC)
        set (no_warnings /w)
    else()
        set (no_warnings -w)
    endif()

    _aurelin_build_folders ("${CMAKE_SOURCE_DIR}" build_folders)

    foreach (framework_folder IN LISTS AURELIN_FRAMEWORK_SOURCE_FOLDERS)
        file (GLOB_RECURSE framework_sources LIST_DIRECTORIES false
              "${framework_folder}/*.c" "${framework_folder}/*.cpp" "${framework_folder}/*.mm")

        if (framework_sources)
            set_source_files_properties (${framework_sources}
                DIRECTORY ${build_folders}
                PROPERTIES COMPILE_OPTIONS "${no_warnings}")
        endif()
    endforeach()
endfunction()
