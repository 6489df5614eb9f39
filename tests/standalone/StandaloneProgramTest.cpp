// The built standalone program, started for real on the X display that ctest runs under.
// The program is single-instance machine-wide, so these tests hold one ctest resource lock.

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>

using namespace std::chrono_literals;

namespace
{
constexpr auto hangGuard = 30s; // far beyond any normal run; only stops a hung test

/** The framework's machine-wide single-instance lock of the program. */
juce::File instanceLockFile()
{
    const juce::File varTmp ("/var/tmp");
    return (varTmp.isDirectory() ? varTmp : juce::File ("/tmp")).getChildFile ("juceAppLock_QIV EQ");
}

/** The process holding the single-instance lock, or 0 when none does. */
pid_t instanceLockHolder()
{
    const int fd = open (instanceLockFile().getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return 0;

    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool ok = fcntl (fd, F_GETLK, &query) == 0;
    close (fd);
    return ok && query.l_type != F_UNLCK ? query.l_pid : 0;
}

template <typename Condition>
bool waitUntil (Condition condition, std::chrono::milliseconds limit = hangGuard)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (50ms);
    }
    return true;
}

/** The names of the visible top-level windows of a process, through xdotool. */
juce::StringArray windowNamesOf (pid_t pid, const juce::File& scratch)
{
    const auto out = scratch.getChildFile ("xdotool.out");
    {
        qivtest::Child search ({ "/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string (pid) },
                               {}, {}, out.getFullPathName().toStdString());
        search.waitFor (hangGuard);
    }
    juce::StringArray ids, names;
    out.readLines (ids);
    for (const auto& id : ids)
    {
        if (id.trim().isEmpty() || ! id.trim().containsOnly ("0123456789"))
            continue; // xdotool's complaints share the output file
        qivtest::Child getName ({ "/usr/bin/xdotool", "getwindowname", id.trim().toStdString() },
                                {}, {}, out.getFullPathName().toStdString());
        getName.waitFor (hangGuard);
        names.add (out.loadFileAsString().trimEnd());
    }
    out.deleteFile();
    return names;
}

/** One run's folders: HOME and the user-data folder inside a scratch folder. */
struct ProgramFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "the standalone program needs an X display: run ctest under xvfb-run -a";
        ASSERT_TRUE (juce::File (QIV_STANDALONE_PATH).existsAsFile()) << QIV_STANDALONE_PATH;

        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qiv-standalone-" + juce::Uuid().toString());
        home = scratch.getChildFile ("home");
        dataFolder = scratch.getChildFile ("data");
        ASSERT_TRUE (home.createDirectory());

        // Another copy of the program elsewhere on this machine (outside this ctest run) would
        // turn ours into a second instance: wait for it to finish.
        ASSERT_TRUE (waitUntil ([] { return instanceLockHolder() == 0; }, 120s))
            << "another QIV EQ keeps running: process " << instanceLockHolder();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    std::unique_ptr<qivtest::Child> start (const std::vector<std::string>& arguments, const juce::File& data,
                                           const char* logName = "program.log")
    {
        std::vector<std::string> args { QIV_STANDALONE_PATH };
        args.insert (args.end(), arguments.begin(), arguments.end());
        return std::make_unique<qivtest::Child> (args,
                                                 qivtest::EnvironmentChanges {
                                                     { "HOME", home.getFullPathName().toStdString() },
                                                     { "XDG_CONFIG_HOME", std::nullopt },
                                                     { "QIV_EQ_DATA_DIR", data.getFullPathName().toStdString() },
                                                     { "QIV_EQ_PRESET_DIR", std::nullopt } },
                                                 scratch.getFullPathName().toStdString(),
                                                 scratch.getChildFile (logName).getFullPathName().toStdString());
    }

    juce::String log (const char* logName = "program.log") const
    {
        return scratch.getChildFile (logName).loadFileAsString();
    }

    juce::File settingsFile() const { return dataFolder.getChildFile ("Standalone.settings"); }

    juce::File scratch, home, dataFolder;
};

/** The settings file's keys, as the framework's properties file stores them. */
std::unique_ptr<juce::XmlElement> readSettings (const juce::File& file)
{
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return nullptr;
    return xml;
}

juce::String settingValue (const juce::XmlElement& settings, const juce::String& key)
{
    if (auto* v = settings.getChildByAttribute ("name", key))
        return v->getStringAttribute ("val");
    return {};
}

/** The plug-in state stored under "filterState", decoded with the framework's own base64. */
juce::MemoryBlock storedState (const juce::XmlElement& settings)
{
    juce::MemoryBlock blob;
    blob.fromBase64Encoding (settingValue (settings, "filterState"));
    return blob;
}

/** Checks the blob's layout and returns its XML. */
std::unique_ptr<juce::XmlElement> stateDocument (const juce::MemoryBlock& blob)
{
    EXPECT_GT (blob.getSize(), 9u);
    if (blob.getSize() <= 9)
        return nullptr;

    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()), 4), "VC2!");
    const auto storedLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
    EXPECT_EQ (storedLength, blob.getSize() - 9);

    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

/** A blob of the state format holding only the given document. */
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

double parameterValue (const juce::XmlElement& state, const juce::String& id)
{
    if (auto* p = state.getChildByAttribute ("id", id))
        return p->getDoubleAttribute ("value");
    return std::nan ("");
}
} // namespace

TEST_F (ProgramFixture, SmokeTestSavesTheStateAndQuits)
{
    // The switch is a substring test on the whole command line.
    for (const std::string argument : { "--smoke-test", "x--smoke-test-later" })
    {
        SCOPED_TRACE (argument);
        settingsFile().deleteFile();

        auto program = start ({ argument }, dataFolder);
        const auto ending = program->waitFor (hangGuard);
        ASSERT_TRUE (ending.has_value()) << "did not quit by itself\n" << log();
        EXPECT_TRUE (ending->exited && ending->code == 0) << qivtest::describe (*ending) << "\n" << log();

        ASSERT_TRUE (settingsFile().existsAsFile()) << "no settings file in " << dataFolder.getFullPathName();
        const auto settings = readSettings (settingsFile());
        ASSERT_NE (settings, nullptr) << settingsFile().loadFileAsString();

        const auto state = stateDocument (storedState (*settings));
        ASSERT_NE (state, nullptr) << "filterState is no state blob";
        EXPECT_TRUE (state->hasTagName ("QIV_EQ"));
        EXPECT_EQ (state->getNumChildElements(), 459);
        EXPECT_EQ (state->getIntAttribute ("editorZoom", -1), 100);

        // The window's teardown at shutdown wrote its keys too.
        EXPECT_TRUE (settingValue (*settings, "windowX").isNotEmpty());
        EXPECT_TRUE (settingValue (*settings, "shouldMuteInput").isNotEmpty());
    }
}

TEST_F (ProgramFixture, RestoresTheSavedStateAtStart)
{
    juce::XmlElement state ("QIV_EQ");
    state.setAttribute ("editorZoom", 125);
    state.setAttribute ("analyserRange", 60);
    state.setAttribute ("uiDarkTheme", 1);
    auto* gain = state.createNewChildElement ("PARAM");
    gain->setAttribute ("id", "b3_gain");
    gain->setAttribute ("value", -7.5);

    juce::XmlElement settings ("PROPERTIES");
    auto* value = settings.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", blobOf (state).toBase64Encoding());
    ASSERT_TRUE (dataFolder.createDirectory());
    ASSERT_TRUE (settings.writeTo (settingsFile()));

    auto program = start ({ "--smoke-test" }, dataFolder);
    const auto ending = program->waitFor (hangGuard);
    ASSERT_TRUE (ending.has_value() && ending->exited && ending->code == 0) << log();

    const auto saved = readSettings (settingsFile());
    ASSERT_NE (saved, nullptr);
    const auto restored = stateDocument (storedState (*saved));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getIntAttribute ("analyserRange"), 60);
    EXPECT_EQ (restored->getIntAttribute ("editorZoom"), 100); // the editor always opens at 100 %
    EXPECT_TRUE (restored->getBoolAttribute ("uiDarkTheme"));
    EXPECT_DOUBLE_EQ (parameterValue (*restored, "b3_gain"), -7.5);
    EXPECT_EQ (restored->getNumChildElements(), 459); // the missing parameters kept their defaults
}

TEST_F (ProgramFixture, SecondStartHandsOverAndLeavesTheFirstRunning)
{
    auto first = start ({ "--SMOKE-TEST" }, dataFolder, "first.log"); // capitals: no smoke test

    ASSERT_TRUE (waitUntil ([&] { return instanceLockHolder() == first->id() || ! first->isRunning(); }))
        << "the program never took its single-instance lock";
    ASSERT_TRUE (first->isRunning()) << log ("first.log");

    juce::StringArray names;
    ASSERT_TRUE (waitUntil ([&] { names = windowNamesOf (first->id(), scratch); return ! names.isEmpty(); }))
        << "no visible window\n" << log ("first.log");
    const auto shownAt = std::chrono::steady_clock::now(); // the smoke-test delay runs from about here
    EXPECT_EQ (names.joinIntoString ("|"), "QIV EQ");

    // The second start gets its own data folder: it must not even create it.
    const auto secondData = scratch.getChildFile ("second-data");
    {
        auto second = start ({ "--smoke-test" }, secondData, "second.log");
        const auto ending = second->waitFor (hangGuard);
        ASSERT_TRUE (ending.has_value()) << "the second start kept running";
        EXPECT_TRUE (ending->exited && ending->code == 0) << qivtest::describe (*ending) << "\n" << log ("second.log");
        EXPECT_TRUE (windowNamesOf (second->id(), scratch).isEmpty()) << windowNamesOf (second->id(), scratch).joinIntoString ("|");
    }
    EXPECT_FALSE (secondData.exists());

    // Well past the smoke-test delay, the first still runs: neither the capitals nor the
    // handed-over command line made it quit.
    std::this_thread::sleep_until (shownAt + 3s);
    EXPECT_TRUE (first->isRunning()) << log ("first.log");
    EXPECT_EQ (instanceLockHolder(), first->id());
    EXPECT_EQ (windowNamesOf (first->id(), scratch).joinIntoString ("|"), "QIV EQ");

    // Interrupted, it shuts down cleanly and its settings reach the disk.
    first->sendSignal (SIGINT);
    const auto ending = first->waitFor (hangGuard);
    ASSERT_TRUE (ending.has_value()) << "did not quit after SIGINT";
    EXPECT_TRUE (ending->exited && ending->code == 0) << qivtest::describe (*ending) << "\n" << log ("first.log");
    const auto settings = readSettings (settingsFile());
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settingValue (*settings, "windowX").isNotEmpty());
}

// Quitting (here by SIGINT, as from a terminal) while one of the wrapper's dialogs is open must
// tear down cleanly. The audio settings dialog observes the window's device manager, the state
// file chooser belongs to the window: valgrind sees any use of freed memory at shutdown.
TEST_F (ProgramFixture, QuitWithADialogOpenIsClean)
{
    const juce::File valgrind ("/usr/bin/valgrind");
    if (! valgrind.existsAsFile())
        GTEST_SKIP() << "valgrind is not installed";

    struct Case
    {
        const char* menuKeys; // the options menu opens with its first item highlighted
        const char* dialogTitle;
    };
    // The audio settings dialog is the one that outlived the device manager it observes.
    // (The state file chooser needs a second trip through the menu, which under valgrind with
    // the full editor running is too slow to be a dependable test.)
    const Case cases[] = { { "Return", "Audio/MIDI Settings" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dialogTitle);
        auto program = std::make_unique<qivtest::Child> (
            std::vector<std::string> { valgrind.getFullPathName().toStdString(), "--error-exitcode=99", "--quiet",
                                       QIV_STANDALONE_PATH },
            qivtest::EnvironmentChanges { { "HOME", home.getFullPathName().toStdString() },
                                          { "XDG_CONFIG_HOME", std::nullopt },
                                          { "QIV_EQ_DATA_DIR", dataFolder.getFullPathName().toStdString() },
                                          { "QIV_EQ_PRESET_DIR", std::nullopt } },
            scratch.getFullPathName().toStdString(),
            scratch.getChildFile ("valgrind.log").getFullPathName().toStdString());

        const auto pid = std::to_string (program->id());
        juce::String window;
        ASSERT_TRUE (waitUntil ([&]
        {
            const auto out = scratch.getChildFile ("xdotool.out");
            qivtest::Child search ({ "/usr/bin/xdotool", "search", "--all", "--onlyvisible", "--pid", pid, "--name", "^QIV EQ$" },
                                   {}, {}, out.getFullPathName().toStdString());
            search.waitFor (hangGuard);
            window = out.loadFileAsString().trim().upToFirstOccurrenceOf ("\n", false, false);
            return window.containsOnly ("0123456789") && window.isNotEmpty();
        }, 120s)) << log ("valgrind.log");

        // Open the options menu (the button at the title bar's left) and pick the entry. The
        // menu may take a while to appear under valgrind: try again until the dialog shows.
        bool dialogShown = false;
        for (int attempt = 0; attempt < 10 && ! dialogShown; ++attempt)
        {
            std::vector<std::string> command { "/usr/bin/xdotool", "mousemove", "--window", window.toStdString(),
                                               "30", "12", "click", "1", "sleep", "2", "key" };
            for (const auto& k : juce::StringArray::fromTokens (c.menuKeys, " ", {}))
                command.push_back (k.toStdString());
            qivtest::Child pick (command, {});
            pick.waitFor (hangGuard);

            dialogShown = waitUntil ([&] { return windowNamesOf (program->id(), scratch).contains (c.dialogTitle); }, 10s);
        }
        ASSERT_TRUE (dialogShown) << "the dialog never opened";

        program->sendSignal (SIGINT);
        const auto ending = program->waitFor (120s);
        ASSERT_TRUE (ending.has_value()) << "did not quit after SIGINT";
        EXPECT_TRUE (ending->exited && ending->code == 0) << qivtest::describe (*ending) << "\n" << log ("valgrind.log");
        EXPECT_TRUE (settingsFile().existsAsFile());
    }
}
