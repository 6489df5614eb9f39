#pragma once

#include "PresetTestSupport.h"
#include "editor/Editor.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>
#include <memory>

/** Reaches the editor's private binding step, which band selection normally drives. */
struct EditorTestAccess
{
    static void bind (Editor& e) { e.bind(); }
};

/** A processor with its editor, built headless (never put on the desktop). The editor lists the
    user presets of an empty folder of its own, never those of whoever runs the tests. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<Processor>(); }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (*processor);
        return *editor;
    }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void setBand (int band, const char* name, float plainValue) { setParam (bandParameterId (band, name), plainValue); }

    presettest::TemporaryFolder emptyPresetFolder;
    presettest::ScopedPresetFolder userPresetsFromEmptyFolder { emptyPresetFolder.folder };
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};
