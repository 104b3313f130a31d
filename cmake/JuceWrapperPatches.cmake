# The framework, with the few changes our users and our audio thread need from it.
#
# Each module that a patch in cmake/juce-patches changes is copied into the build tree
# (build/juce-patched/<module>), the patches are applied to the copies, and the
# framework's targets are pointed at them: the module's own sources, and every
# module's headers from build/juce-patched first. Nothing of the framework is kept in
# the repository, and the installed framework is never touched. A patch that no longer
# applies stops the configure with a message that names it;
# cmake/juce-patches/README.md says what each one does, why, and when to drop it.
#
# Every binary of the build gets the changed framework (the plug-ins, the tests, the
# benchmarks and the tools), so the tests run what ships:
#
#     include (cmake/JuceWrapperPatches.cmake)
#     aurelin_patch_juce()      # after find_package (JUCE), before any target uses it

# Paths inside each patch are relative to the framework's modules folder
# (a/juce_audio_basics/midi/juce_MidiBuffer.cpp). They are applied in this order.
set (AURELIN_JUCE_PATCHES
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-choices-as-lists.patch"
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-values-hosts-can-read.patch"
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/midi-buffer-appends-in-order.patch"
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/vst3-no-allocation-per-block.patch"
     "${CMAKE_CURRENT_LIST_DIR}/juce-patches/wrappers-room-for-a-dense-block.patch")

function (aurelin_patch_juce)
    find_program (AURELIN_PATCH_PROGRAM patch)

    if (NOT AURELIN_PATCH_PROGRAM)
        message (FATAL_ERROR "The program 'patch' is needed to apply cmake/juce-patches to the framework (apt-get install patch)")
    endif()

    get_target_property (modules_dir juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set (patched_root "${CMAKE_BINARY_DIR}/juce-patched")
    set (staging "${CMAKE_BINARY_DIR}/juce-patches-staging")

    file (REMOVE_RECURSE "${staging}")
    set (changed_files)

    foreach (patch_file IN LISTS AURELIN_JUCE_PATCHES)
        get_filename_component (patch_name "${patch_file}" NAME)

        # The framework's sources end their lines with CR LF; the patches are plain
        # text with LF, so the files they change are brought to LF first.
        file (STRINGS "${patch_file}" patch_targets REGEX "^\\+\\+\\+ b/")

        foreach (line IN LISTS patch_targets)
            string (REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1" relative "${line}")

            if (NOT EXISTS "${modules_dir}/${relative}")
                message (FATAL_ERROR "${patch_name} changes ${relative}, which JUCE ${JUCE_VERSION} at ${modules_dir} does not have. "
                                     "See cmake/juce-patches/README.md.")
            endif()

            if (NOT relative IN_LIST changed_files)
                file (READ "${modules_dir}/${relative}" text)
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
            message (FATAL_ERROR "The framework change ${patch_name} no longer applies to JUCE ${JUCE_VERSION} at ${modules_dir}:\n"
                                 "${output}\n"
                                 "See cmake/juce-patches/README.md: drop the patch if the framework now does this itself, "
                                 "otherwise make it again against this version.")
        endif()
    endforeach()

    set (patched_modules)

    foreach (relative IN LISTS changed_files)
        string (REGEX REPLACE "/.*$" "" module "${relative}")
        list (APPEND patched_modules "${module}")
    endforeach()

    list (REMOVE_DUPLICATES patched_modules)

    # Each changed module's copy holds the changed files themselves and a link to the
    # framework's own for every other file, so a header that is not changed is still
    # one file to the compiler (its include guards and #pragma once hold). A changed
    # file is replaced only when its text changes, so a new configure rebuilds nothing.
    foreach (module IN LISTS patched_modules)
        file (GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE "${modules_dir}" "${modules_dir}/${module}/*")

        foreach (relative IN LISTS module_files)
            get_filename_component (folder "${patched_root}/${relative}" DIRECTORY)
            file (MAKE_DIRECTORY "${folder}")

            if (relative IN_LIST changed_files)
                if (IS_SYMLINK "${patched_root}/${relative}")
                    file (REMOVE "${patched_root}/${relative}")
                endif()

                file (COPY_FILE "${staging}/${relative}" "${patched_root}/${relative}" ONLY_IF_DIFFERENT)
            elseif (NOT IS_SYMLINK "${patched_root}/${relative}")
                file (REMOVE "${patched_root}/${relative}")
                file (CREATE_LINK "${modules_dir}/${relative}" "${patched_root}/${relative}" SYMBOLIC)
            endif()
        endforeach()

        # The module's own translation units, and those of the plug-in formats that
        # it splits into targets of their own, compile from the copy.
        foreach (target ${module} ${module}_VST3 ${module}_LV2 ${module}_Standalone ${module}_utils)
            if (TARGET ${target})
                get_target_property (sources ${target} INTERFACE_SOURCES)

                if (sources)
                    string (REPLACE "${modules_dir}/${module}/" "${patched_root}/${module}/" sources "${sources}")
                    set_target_properties (${target} PROPERTIES INTERFACE_SOURCES "${sources}")
                endif()
            endif()
        endforeach()
    endforeach()

    file (REMOVE_RECURSE "${staging}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AURELIN_JUCE_PATCHES})

    # Every module finds <juce_xxx/...> in the patched copies before the framework's
    # own folder: each module puts both on its include path in that order, so they stay
    # in that order whichever modules a target links, and a changed header is never
    # met in its original form.
    file (GLOB module_folders LIST_DIRECTORIES true RELATIVE "${modules_dir}" "${modules_dir}/juce_*")

    foreach (module IN LISTS module_folders)
        if (TARGET ${module})
            target_include_directories (${module} BEFORE INTERFACE "${patched_root}")
        endif()
    endforeach()

    set (AURELIN_PATCHED_JUCE_DIR "${patched_root}" PARENT_SCOPE)
endfunction()
