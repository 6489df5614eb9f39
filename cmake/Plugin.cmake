# What every JUCE target here turns off: Debian's framework lacks the bundled FLAC and Ogg code,
# and nothing here browses the web or fetches over the network.
set(QIV_JUCE_DEFINITIONS JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# The plug-in module and the standalone program, both from one processor.
juce_add_plugin(QivEq
    PRODUCT_NAME "QIV EQ"
    COMPANY_NAME "TY_QIV"
    COMPANY_WEBSITE ""
    COMPANY_EMAIL ""
    VERSION 0.8.1
    PLUGIN_MANUFACTURER_CODE Tyqi
    PLUGIN_CODE Qieq
    FORMATS VST3 Standalone
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB QIV_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/processor/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/presets/*.cpp
    ${CMAKE_SOURCE_DIR}/standalone/*.cpp)
target_sources(QivEq PRIVATE ${QIV_PLUGIN_SOURCES})
target_include_directories(QivEq PUBLIC ${CMAKE_SOURCE_DIR})

target_compile_definitions(QivEq PUBLIC
    ${QIV_JUCE_DEFINITIONS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    # The standalone program brings its own application class (standalone/QivStandalone).
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)

target_link_libraries(QivEq
    PRIVATE
        qiv_dsp
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Shared so that tests can link the same code the plug-in runs.
set(QIV_PLUGIN_DIR "${CMAKE_BINARY_DIR}/QivEq_artefacts/${CMAKE_BUILD_TYPE}/VST3/QIV EQ.vst3")
set(QIV_STANDALONE_PATH "${CMAKE_BINARY_DIR}/QivEq_artefacts/${CMAKE_BUILD_TYPE}/Standalone/QIV EQ")
