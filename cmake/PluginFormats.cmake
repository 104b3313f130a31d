# The formats every plug-in of this project is built in, and what each format needs
# after the framework has made its target. A plug-in gets all of them with
#
#     juce_add_plugin (Name ... FORMATS ${AURELIN_PLUGIN_FORMATS} LV2URI "${AURELIN_LV2_URI_PREFIX}name")
#     aurelin_plugin_formats (Name)
#
# The LV2 URIs are ours to choose: they name the plug-ins, no page has to exist
# behind them, and once published they never change (hosts save them in projects).

set (AURELIN_PLUGIN_FORMATS VST3 LV2)
set (AURELIN_LV2_URI_PREFIX "https://corvane.example/plugins/")

option (AURELIN_LTO "Link-time optimisation for the plug-ins: one long link for every format" OFF)

# Where the packaged and installed formats go under the install prefix.
set (AURELIN_VST3_INSTALL_DIR "lib/vst3")
set (AURELIN_LV2_INSTALL_DIR "lib/lv2")

set (_aurelin_formats_dir "${CMAKE_CURRENT_LIST_DIR}")
find_package (Python3 REQUIRED COMPONENTS Interpreter)

function (aurelin_plugin_formats target)
    target_link_libraries (${target} PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

    if (AURELIN_LTO)
        target_link_libraries (${target} PUBLIC juce::juce_recommended_lto_flags)
    endif()

    # Debian's framework defines the LV2 URI as the plug-in's bare name (with a
    # warning, wherever its plug-in code is compiled) before it reads the one that
    # juce_add_plugin wrote, unless the compiler already has one.
    get_target_property (uri ${target} JUCE_LV2URI)
    target_compile_definitions (${target} PUBLIC "JucePlugin_LV2URI=\"${uri}\"")

    get_target_property (active_targets ${target} JUCE_ACTIVE_PLUGIN_TARGETS)

    foreach (format_target IN LISTS active_targets)
        get_target_property (artefact ${format_target} JUCE_PLUGIN_ARTEFACT_FILE)

        # Let the link-time optimiser use every core rather than warn that it runs serially.
        if (AURELIN_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_link_options (${format_target} PRIVATE $<$<CONFIG:Release>:-flto=auto>)
        endif()

        if (format_target STREQUAL "${target}_VST3")
            install (DIRECTORY "${artefact}" DESTINATION "${AURELIN_VST3_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        elseif (format_target STREQUAL "${target}_LV2")
            # Mends the framework's description: choices named on the wrong scale,
            # empty vendor links (see the script).
            add_custom_command (TARGET ${format_target} POST_BUILD
                COMMAND "${Python3_EXECUTABLE}" "${_aurelin_formats_dir}/tidy_lv2_description.py" "${artefact}/dsp.ttl"
                VERBATIM)
            install (DIRECTORY "${artefact}" DESTINATION "${AURELIN_LV2_INSTALL_DIR}" USE_SOURCE_PERMISSIONS)
        endif()
    endforeach()
endfunction()
