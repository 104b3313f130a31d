# The framework's plug-in wrappers, with the few changes our users need from them.
#
# The framework's plug-in client module is copied into the build tree, each patch in
# cmake/juce-patches is applied to the copy, and the framework's VST3 and LV2 wrapper
# targets are pointed at the copy. Nothing of the framework is kept in the repository,
# and the installed framework is never touched. A patch that no longer applies stops
# the configure with a message that names it; cmake/juce-patches/README.md says what
# each one does, why, and when to drop it.
#
#     include (cmake/JuceWrapperPatches.cmake)
#     aurelin_patch_juce_wrappers()      # before the plug-ins are added

set (AURELIN_JUCE_PATCHES
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-choices-as-lists.patch"
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-values-hosts-can-read.patch")

function (aurelin_patch_juce_wrappers)
    find_program (AURELIN_PATCH_PROGRAM patch)

    if (NOT AURELIN_PATCH_PROGRAM)
        message (FATAL_ERROR "The program 'patch' is needed to apply cmake/juce-patches to the framework (apt-get install patch)")
    endif()

    set (module juce_audio_plugin_client)
    get_target_property (modules_dir juce::${module} INTERFACE_JUCE_MODULE_PATH)
    set (original "${modules_dir}/${module}")
    set (patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set (patched "${patched_root}/${module}")
    set (staging "${patched_root}/staging")

    file (REMOVE_RECURSE "${staging}")
    set (changed_files)

    foreach (patch_file IN LISTS AURELIN_JUCE_PATCHES)
        get_filename_component (patch_name "${patch_file}" NAME)

        # The framework's sources end their lines with CR LF; the patches are plain
        # text with LF, so the files they change are brought to LF first.
        file (STRINGS "${patch_file}" patch_targets REGEX "^\\+\\+\\+ b/")

        foreach (line IN LISTS patch_targets)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" relative "${line}")

            if (NOT EXISTS "${original}/${relative}")
                message (FATAL_ERROR "${patch_name} changes ${relative}, which JUCE ${JUCE_VERSION} at ${original} does not have. "
                                     "See cmake/juce-patches/README.md.")
            endif()

            if (NOT relative IN_LIST changed_files)
                file (READ "${original}/${relative}" text)
                string (REPLACE "\r\n" "\n" text "${text}")
                file (WRITE "${staging}/${relative}" "${text}")
                list (APPEND changed_files "${relative}")
            endif()
        endforeach()

        execute_process (COMMAND "${AURELIN_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                                 -p1 -d "${staging}" -i "${patch_file}"
                         RESULT_VARIABLE result
                         OUTPUT_VARIABLE output
                         ERROR_VARIABLE output)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "The framework change ${patch_name} no longer applies to JUCE ${JUCE_VERSION} at ${original}:\n"
                                 "${output}\n"
                                 "See cmake/juce-patches/README.md: drop the patch if the framework now does this itself, "
                                 "otherwise make it again against this version.")
        endif()
    endforeach()

    # The copy holds the changed files themselves and a link to the framework's own
    # for every other file, so each header is still one file to the compiler (its
    # include guards hold). A changed file is replaced only when its text changes, so
    # a new configure rebuilds nothing.
    file (GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE "${original}" "${original}/*")

    foreach (relative IN LISTS module_files)
        get_filename_component (folder "${patched}/${relative}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")

        if (relative IN_LIST changed_files)
            if (IS_SYMLINK "${patched}/${relative}")
                file (REMOVE "${patched}/${relative}")
            endif()

            file (COPY_FILE "${staging}/${relative}" "${patched}/${relative}" ONLY_IF_DIFFERENT)
        elseif (NOT IS_SYMLINK "${patched}/${relative}")
            file (REMOVE "${patched}/${relative}")
            file (CREATE_LINK "${original}/${relative}" "${patched}/${relative}" SYMBOLIC)
        endif()
    endforeach()

    file (REMOVE_RECURSE "${staging}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AURELIN_JUCE_PATCHES})

    foreach (format VST3 LV2)
        set (wrapper juce_audio_plugin_client_${format})
        get_target_property (sources ${wrapper} INTERFACE_SOURCES)
        string (REPLACE "${original}/" "${patched}/" sources "${sources}")
        set_target_properties (${wrapper} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()

    set (AURELIN_PATCHED_JUCE_DIR "${patched_root}" PARENT_SCOPE)
endfunction()
