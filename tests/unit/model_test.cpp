// Model files: every shipped model and template read, written and read back;
// the writer's exact form; the reader's key forms and messages; templates,
// save-when-changed and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/filesave.h"
#include "config/model_store.h"
#include "config/tx.h"
#include "misc.h"
#include "mixer.h"
#include "protocol/interface.h"
#include "scratch_dir.h"

namespace {

// Console lines a model load prints that report nothing wrong with the file:
// the voice player's start-up, which a trainer input keeps off its port.
bool is_complaint(const std::string& line)
{
    // These are matched as the start of a line, so the entry ending in "volume to " covers that
    // message whatever number follows it.
    static const char* const progress[] = {"Voice: Initializing UART for extended-audio",
                                           "Voice: UART5 already initialized",
                                           "Voice: Setting up UART for extended-audio",
                                           "Voice: Setting external audio volume to ",
                                           "Voice: Cannot initialize UART for extended-audio, PPM in use",
                                           "Voice: PPM port in use, cannot set volume"};
    // rfind with position 0 tries a match at the very start of the line alone, so a progress text
    // further along does not hide a complaint.
    for (const char* p : progress)
        if (line.rfind(p, 0) == 0)
            return false;
    return true;
}

// Splits captured output at newlines and keeps the lines is_complaint accepts, in printing order.
// Tests can therefore compare the messages of a load as one exact text.
std::vector<std::string> complaints(const std::string& console)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < console.size()) {
        size_t end = console.find('\n', start);
        // Output may end without a newline. For "a\nb" the second round finds none, end becomes 3
        // and start becomes 4, which ends the loop with "b" kept.
        if (end == std::string::npos)
            end = console.size();
        std::string line = console.substr(start, end - start);
        if (!line.empty() && is_complaint(line))
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Puts a newline after each line, so an expected text ends in "\n" and a load without complaints
// compares equal to "".
std::string joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

// Gives each test its own scratch directory filled with the shipped data, plus shorthands for
// loading and saving. Slot 90 is where load_text puts its text and 91 is where tests write a copy,
// so the source file stays as it was for comparing. Model and Transmitter are globals: a load
// replaces the Model that the checks read, so a test that needs the earlier one copies it first.
class ModelTest : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        for (const char* d : {"models", "template", "layout", "media", "modelico"})
            ScratchDir::copy_shipped(d);
        // The console output of reading the transmitter settings is dropped here, so it cannot
        // turn up in a later comparison.
        quiet([] { CONFIG_LoadTx(); });
    }
    // Runs f and returns what it printed. GoogleTest allows one stdout capture at a time, so f
    // must not call quiet, load or load_text itself. A failing EXPECT inside f prints into the
    // captured text but still fails the test.
    template <typename F>
    static std::string quiet(F f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    // Loads model n, returning what it complained about.
    static std::string load(u8 n)
    {
        // Returns "" for a load without complaints. Afterwards n is also the transmitter's current
        // model, which is the one CONFIG_SaveModelIfNeeded writes.
        return joined(complaints(quiet([n] { CONFIG_ReadModel(n); })));
    }
    // Loads model 90 from the given text.
    static std::string load_text(const std::string& text)
    {
        // Overwrites the text of an earlier call, so a test can load several files in a row
        // through the same slot.
        ScratchDir::write("models/model90.ini", text);
        return load(90);
    }
    static std::string saved(u8 n) { return ScratchDir::read("models/model" + std::to_string(n) + ".ini"); }
};

TEST_F(ModelTest, ShippedModelsLoadCleanlyAndRoundTrip)
{
    // The names are gathered before the loop below because that loop creates models/model91.ini in
    // the same folder, and whether a running directory_iterator reports a new entry is
    // unspecified.
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator("models"))
        files.push_back(e.path().filename().string());
    // Without a minimum count, a folder that was copied incompletely would let the loop pass with
    // little or nothing checked.
    ASSERT_GE(files.size(), 11u);
    for (const std::string& f : files) {
        // Skipping the five letters of "model" leaves "12.ini" for model12.ini, and atoi stops at
        // the dot, giving 12. default.ini has no number and is loaded as 0.
        u8 n = f == "default.ini" ? 0 : (u8)atoi(f.c_str() + 5);
        EXPECT_EQ(load(n), "") << f;
        struct Model first = Model;
        // An assertion, because after a failed write the load below would read no file or the one
        // left by the previous model.
        ASSERT_EQ(quiet([] { CONFIG_WriteModel(91); }), "") << f;
        EXPECT_EQ(load(91), "") << f;
        // The name of a model without one is made from its number.
        if (n == 0)
            strlcpy(Model.name, first.name, sizeof(Model.name));
        EXPECT_EQ(Crc(&first, sizeof(first)), Crc(&Model, sizeof(Model))) << f;
        // The comparison takes in the whole struct, unused entries and padding too. A field that
        // is lost in writing or reading shows up here without being named, provided the file set
        // it to something other than its default.
        EXPECT_EQ(memcmp(&first, &Model, sizeof(Model)), 0) << f;
    }
}

TEST_F(ModelTest, ShippedTemplatesApplyCleanlyAndRoundTrip)
{
    for (auto& e : std::filesystem::directory_iterator("template")) {
        std::string f = e.path().filename().string();
        // A template is laid over the loaded model, so model 5 is loaded afresh each time to keep
        // one template's settings out of the next.
        load(5);
        std::string console = joined(complaints(quiet([&] { EXPECT_EQ(CONFIG_ReadTemplate(f.c_str()), 1); })));
        EXPECT_EQ(console, "") << f;
        EXPECT_STREQ(Model.name, "Model5") << f;   // the model keeps its name
        // The copy is taken after this call, so whatever the call changes in Model is part of what
        // the written file has to bring back.
        MIXER_SetMixers(nullptr, 0);
        struct Model first = Model;
        quiet([] { CONFIG_WriteModel(91); });
        EXPECT_EQ(load(91), "") << f;
        EXPECT_EQ(memcmp(&first, &Model, sizeof(Model)), 0) << f;
    }
}

TEST_F(ModelTest, WriterExactForm)
{
    // The fixture is in the writer's own form: reading and writing it gives it
    // back byte for byte.
    std::string fixture = ScratchDir::read(std::string(TEST_DATA_DIR) + "/model/full.ini");
    // An empty text would still load, as a model of defaults, so the test stops here before
    // comparing the wrong thing.
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(load_text(fixture), "");
    quiet([] { CONFIG_WriteModel(91); });
    EXPECT_EQ(saved(91), fixture);
}

TEST_F(ModelTest, WriterLeavesOutDefaultSwashMixes)
{
    // A mix at its default is not written, whether the file named it or not;
    // one that differs is, and both read back as they were.
    ASSERT_EQ(ModelDefaults.swashmix[0], 60);
    // Three cases in one file: ail_mix is named with its default of 60, ele_mix differs from it,
    // and col_mix is not mentioned.
    EXPECT_EQ(load_text("[swash]\ntype=120\nail_mix=60\nele_mix=80\n"), "");
    quiet([] { CONFIG_WriteModel(91); });
    std::string out = saved(91);
    // The closing "[" pins the next section right behind ele_mix, so no further key can slip into
    // the swash section unnoticed.
    EXPECT_NE(out.find("[swash]\ntype=120\nele_mix=80\n["), std::string::npos) << out;
    EXPECT_EQ(out.find("ail_mix"), std::string::npos) << out;
    EXPECT_EQ(out.find("col_mix"), std::string::npos) << out;
    EXPECT_EQ(load(91), "");
    EXPECT_EQ(Model.swashmix[0], 60);
    EXPECT_EQ(Model.swashmix[1], 80);
    EXPECT_EQ(Model.swashmix[2], 60);
}

TEST_F(ModelTest, OptionsBelongToTheModelsOwnProtocol)
{
    // After a model whose protocol has options, one without a protocol has
    // none: its file neither reads nor writes the other protocol's options.
    load_text("[radio]\nprotocol=VAVI\n[protocol_opts]\n");
    // Both writes in this test go to slot 91. If the second one did not happen, the section from
    // this one would still be there and the last check would fail.
    quiet([] { CONFIG_WriteModel(91); });
    // Proves that the writer does produce the section for a protocol with options; otherwise its
    // absence at the end would mean nothing.
    ASSERT_NE(saved(91).find("[protocol_opts]"), std::string::npos);
    // The text has no [radio] section, so the protocol must come from the defaults and not from
    // the VAVI model loaded before.
    load_text("name=Bare\n");
    EXPECT_EQ(Model.protocol, PROTOCOL_NONE);
    quiet([] { CONFIG_WriteModel(91); });
    EXPECT_EQ(saved(91).find("[protocol_opts]"), std::string::npos) << saved(91);
}

TEST_F(ModelTest, DsmOptionsReadAndWritten)
{
    EXPECT_EQ(load_text("[radio]\nprotocol=DSMX\n[protocol_opts]\nTelemetry=On\nOrangeRx=Yes\nHighSpeed=on\n"
                        "F.Log filter=On\n"),
              "");
    // The stored value is the position of the text in the option's list: Off and No are 0, On and
    // Yes are 1. "HighSpeed=on" counts too, since case is ignored.
    EXPECT_EQ(std::vector<s16>(Model.proto_opts, Model.proto_opts + 4), (std::vector<s16>{1, 1, 1, 1}));
    quiet([] { CONFIG_WriteModel(91); });
    // The writer uses its own spelling, so the "on" that was read comes back as "On". The blank
    // line closes the section.
    EXPECT_NE(saved(91).find("[protocol_opts]\nTelemetry=On\nOrangeRx=Yes\nHighSpeed=On\nF.Log filter=On\n\n"),
              std::string::npos)
        << saved(91);
    // A value the option does not have falls back to the first, also over
    // an earlier good line.
    EXPECT_EQ(load_text("[radio]\nprotocol=DSM2\n[protocol_opts]\nTelemetry=On\nTelemetry=Maybe\nOrangeRx=1\n"),
              "Unknown protocol option 'Maybe' for 'Telemetry'\nUnknown protocol option '1' for 'OrangeRx'\n");
    // Telemetry was On (1) after its first line, and the unknown "Maybe" sets it back to 0. "1"
    // for OrangeRx is refused because options go by their text, not by their position.
    EXPECT_EQ(Model.proto_opts[0], 0);
    EXPECT_EQ(Model.proto_opts[1], 0);
    quiet([] { CONFIG_WriteModel(91); });
    // Options are written even when they hold their first value, including the two the file did
    // not name.
    EXPECT_NE(saved(91).find("[protocol_opts]\nTelemetry=Off\nOrangeRx=No\nHighSpeed=Off\nF.Log filter=Off\n"),
              std::string::npos);
}

TEST_F(ModelTest, ProtocolOptionsOutOfRangeKeepTheirDefaults)
{
    // AFHDS-2A runs on the A7105 module, so the module gets a nonzero port while its options are
    // read. Transmitter is global, hence the 0 at the end of the test.
    Transmitter.module_enable[A7105].port = 0xBBBBBBBB;
    EXPECT_EQ(load_text("[radio]\nprotocol=AFHDS-2A\n[protocol_opts]\nServo Hz=1000\nFreq Tune=-301\n"
                        "RX ID=-32768\nRX ID2=40000\nLQI output=Ch13\nOutputs=PPM/SBUS\n"),
              "Bad value 1000 for Servo Hz: using 50\nBad value -301 for Freq Tune: using 0\n"
              "Bad value 40000 for RX ID2: using 0\nUnknown protocol option 'Ch13' for 'LQI output'\n");
    // Options are stored in the protocol's order, not the file's: Outputs is 0, Servo Hz 1, LQI
    // output 2, Freq Tune 3, RX ID 4 and RX ID2 5.
    EXPECT_EQ(Model.proto_opts[0], 3);
    EXPECT_EQ(Model.proto_opts[1], 50);
    EXPECT_EQ(Model.proto_opts[3], 0);
    // Options are s16 values, which run from -32768 to 32767. The lowest is accepted for RX ID,
    // while 40000 for RX ID2 does not fit and falls back to 0.
    EXPECT_EQ(Model.proto_opts[4], -32768);
    EXPECT_EQ(Model.proto_opts[5], 0);
    // -300 is the lowest Freq Tune accepted, one step inside the -301 refused above.
    EXPECT_EQ(load_text("[radio]\nprotocol=AFHDS-2A\n[protocol_opts]\nServo Hz=400\nFreq Tune=-300\n"), "");
    EXPECT_EQ(Model.proto_opts[1], 400);
    EXPECT_EQ(Model.proto_opts[3], -300);
    Transmitter.module_enable[A7105].port = 0;
}

TEST_F(ModelTest, RadioProtocolsLoadAndKeepTheirOptions)
{
    for (int m : {CYRF6936, A7105, CC2500})
        Transmitter.module_enable[m].port = 0xBBBBBBBB;
    struct {
        // Follows "[radio]\n" in the file, so a case can open its own [protocol_opts] section
        // after the protocol line.
        const char* radio;
        int protocol;
        // Expected values from option 0 on, in the protocol's order; the number listed is the
        // number compared. An option the text does not name is expected at its default, such as
        // the 0 for Freq Tune between Ch12 and RX ID in the AFHDS-2A case.
        std::vector<s16> opts;
    } cases[] = {
        {"protocol=WK2801\n", PROTOCOL_WK2801, {0, 0, 0}},
        {"protocol=WK2601\n[protocol_opts]\nChan mode=Heli\nCOL Inv=Inverted\nCOL Limit=-40\n", PROTOCOL_WK2601,
         {1, 1, -40}},
        {"protocol=WK2401\n", PROTOCOL_WK2401, {0, 0, 0}},
        {"protocol=J6Pro\n", PROTOCOL_J6PRO, {0, 0, 0}},
        {"protocol=Flysky\n[protocol_opts]\nWLToys ext.=CX20\nFreq Tune=-12\n", PROTOCOL_FLYSKY, {4, -12, 0}},
        {"protocol=AFHDS-2A\n[protocol_opts]\nOutputs=PWM/SBUS\nServo Hz=335\nLQI output=Ch12\nRX ID=-2\n",
         PROTOCOL_AFHDS2A, {2, 335, 8, 0, -2}},
        {"protocol=Hubsan4\n[protocol_opts]\nFormat=H501\nvTX MHz=5700\nTelemetry=Off\n", PROTOCOL_HUBSAN,
         {2, 5700, 1, 0}},
        {"protocol=Joysway\n[protocol_opts]\nFreq Tune=300\n", PROTOCOL_JOYSWAY, {300, 0, 0}},
        {"protocol=Skyartec\n", PROTOCOL_SKYARTEC, {0, 0, 0}},
        {"protocol=S-FHSS\n[protocol_opts]\nFreq-Fine=5\nFreq-Coarse=-127\n", PROTOCOL_SFHSS, {5, -127, 0}},
        {"protocol=Corona\n[protocol_opts]\nFormat=FDV3\nFreq-Fine=127\n", PROTOCOL_CORONA, {2, 127, 0}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(load_text(std::string("[radio]\n") + c.radio), "") << c.radio;
        EXPECT_EQ(Model.protocol, c.protocol) << c.radio;
        EXPECT_EQ(std::vector<s16>(Model.proto_opts, Model.proto_opts + c.opts.size()), c.opts) << c.radio;
        // Saved and read back, the options stay.
        quiet([] { CONFIG_WriteModel(91); });
        // The copy must load without complaint as well, so each value the writer puts out has to
        // be one the reader accepts.
        EXPECT_EQ(load(91), "") << c.radio;
        EXPECT_EQ(std::vector<s16>(Model.proto_opts, Model.proto_opts + c.opts.size()), c.opts) << c.radio;
    }
    for (int m : {A7105, CC2500})
        Transmitter.module_enable[m].port = 0;
}

TEST_F(ModelTest, SmallestModel)
{
    load_text("name=Test\n[radio]\nprotocol=DSM2\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n");
    quiet([] { CONFIG_WriteModel(91); });
    std::string out = saved(91);
    // The sections and keys must come in this order, with room for others between them.
    // "tx_power=" leaves its value open, while the mixer entry spans three lines that must be
    // adjacent. Several entries, such as [datalog] and [voice], are not in the input: the writer
    // adds them.
    const char* order[] = {"name=Test\n", "mixermode=Advanced\n", "[radio]\n", "protocol=DSM2\n",
                           "tx_power=", "[channel1]\n", "[mixer]\nsrc=AIL\ndest=Ch1\n", "[datalog]\n",
                           "[safety]\n", "[gui-128x64]\n", "[voice]\n"};
    size_t pos = 0;
    for (const char* s : order) {
        // The search starts from the previous match, so a text that stands earlier in the file
        // than its predecessor is not found.
        size_t at = out.find(s, pos);
        ASSERT_NE(at, std::string::npos) << s << " in\n" << out;
        pos = at;
    }
}

TEST_F(ModelTest, ReaderKeyForms)
{
    // A file text, the exact complaints it must cause, and a check of the result. The check is a
    // plain function pointer, so its lambda can capture nothing and reads the global Model.
    struct Case {
        const char* file;
        const char* console;
        void (*check)();
    } cases[] = {
        {"[channel1]\ntemplate=simple\n[mixer]\nsrc=!SW_A1\ndest=Ch1\nswitch=sw b2\n", "", [] {
             // A leading "!" sets the SRC_INVERT bit on top of the source. "sw b2" shows that case
             // is ignored and that a space may stand for the underscore.
             EXPECT_EQ(Model.mixers[0].src, SRC_INVERT | INP_SWA1);
             EXPECT_EQ(Model.mixers[0].sw, INP_SWB2);
         }},
        // Stick names and aliases.
        {"[trim1]\nsrc=LEFT_V\nswitch=FMODE\n[trim2]\nsrc=rud\n[timer1]\nsrc=GEAR\nresetsrc=DR\n", "", [] {
             EXPECT_EQ(Model.trims[0].src, 2);
             // FMODE without a position number means the first position.
             EXPECT_EQ(Model.trims[0].sw, INP_FMOD0);
             EXPECT_EQ(Model.trims[1].src, INP_RUDDER);
             EXPECT_EQ(Model.timer[0].src, 15);
             EXPECT_EQ(Model.timer[0].resetsrc, 21);
         }},
        {"[timer1]\nsrc=NoSuchThing\n[trim1]\npos=TRIMLV+\nneg=Bogus\n",
         "timer1: Could not parse Source NoSuchThing\ntrim1: Could not parse Button Bogus\n", [] {
             // A name that cannot be parsed leaves 0 in its field. The message names the section,
             // yet the file is not reported as failed.
             EXPECT_EQ(Model.timer[0].src, 0);
             EXPECT_EQ(Model.trims[0].pos, BUT_TRIM_LV_POS);
             EXPECT_EQ(Model.trims[0].neg, 0);
         }},
        // Values truncated to their fields; lists clamped and cut.
        {"[channel2]\nmax=300\nsubtrim=70000\nmin=-120\nfailsafe=Off\n"
         "[channel3]\nfailsafe=-40\ndisplay-format=%1234567890123456789\n"
         "[channel4]\ntemplate=complex\n[mixer]\nsrc=THR\ndest=Ch4\ncurvetype=13point\n"
         "points=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\nscalar=200\n[mixer]\nsrc=AIL\ndest=Ch4\n"
         "curvetype=3point\npoints=500,-9-9,7x,3\n[mixer]\nsrc=ELE\ndest=Ch4\ncurvetype=5point\npoints=10,,-30,\n",
         "", [] {
             // 300 is kept as its low eight bits, 300 - 256 = 44, and in the same way the subtrim
             // of 70000 becomes 70000 - 65536 = 4464.
             EXPECT_EQ(Model.limits[1].max, 300 & 0xFF);
             EXPECT_EQ(Model.limits[1].subtrim, (s16)70000);
             // The minimum is stored without its sign: -120 in the file is 120 here.
             EXPECT_EQ(Model.limits[1].min, 120);
             EXPECT_EQ(Model.limits[1].flags & CH_FAILSAFE_EN, 0);
             // A number for failsafe stores the value and sets the enable flag, while "Off" leaves
             // the flag clear.
             EXPECT_EQ(Model.limits[2].failsafe, -40);
             EXPECT_NE(Model.limits[2].flags & CH_FAILSAFE_EN, 0);
             // The 20 characters given are cut to 15, with no message.
             EXPECT_STREQ(Model.limits[2].displayformat, "%12345678901234");
             // Fifteen points are listed, but a 13point curve takes the first thirteen, so the
             // last stored is 13.
             EXPECT_EQ(Model.mixers[0].curve.points[12], 13);
             // The scalar wraps instead of being clamped: 200 as an s8 is -56. Curve points behave
             // differently, as 500 below stops at 127.
             EXPECT_EQ(Model.mixers[0].scalar, (s8)200);
             EXPECT_EQ(Model.mixers[1].curve.points[0], 127);
             // A minus after the first digit is passed over, so "-9-9" reads as -99.
             EXPECT_EQ(Model.mixers[1].curve.points[1], -99);
             EXPECT_EQ(Model.mixers[1].curve.points[2], 7);   // 'x' ends the list
             EXPECT_EQ(Model.mixers[1].curve.points[3], 0);
             // An empty item keeps the places of those after it.
             EXPECT_EQ(Model.mixers[2].curve.points[0], 10);
             EXPECT_EQ(Model.mixers[2].curve.points[1], 0);
             EXPECT_EQ(Model.mixers[2].curve.points[2], -30);
         }},
        {"name=123456789012345678901234567890\n[virtchan2]\nname=ABCDEFGHIJKL\n", "", [] {
             // The 30 digits are cut to 22 characters and the 12 letters of the virtual channel to
             // 9, both without a message.
             EXPECT_STREQ(Model.name, "1234567890123456789012");
             EXPECT_STREQ(Model.virtname[1], "ABCDEFGHI");
         }},
        // Messages of unknown keys, sections and values; the rest still loads.
        {"bogus=1\n[radio]\nprotocol=Nope\ntx_power=5W\nwhat=1\n[channel0]\nmax=1\n[channel17]\nmax=1\n"
         "[channel1]\nfoo=1\ntemplate=weird\n[virtchan0]\nname=x\n[virtchan11]\nname=x\n[trim0]\nstep=2\n"
         "[trim7]\nstep=2\n[trim1]\nfoo=2\n[timer0]\ntype=x\n[timer5]\ntype=x\n[timer1]\ntype=sundial\nfoo=1\n"
         "[swash]\ntype=45\nfoo=1\n[telemalarm0]\nvalue=1\n[nosuch]\nk=v\n[ppm-in]\nfoo=1\nmode=sideways\n"
         "[safety]\nAIL=sometimes\nnothing=min\n",
         "Unknown Section: ''\nUnknown protocol: Nope\nUnknown Tx power: 5W\nUnknown Radio Key: what\n"
         "Unknown Channel: channel0\nchannel17: Only 16 channels are supported\nchannel1: Unknown key: foo\n"
         "channel1: Unknown template: weird\nUnknown Virtual Channel: virtchan0\n"
         "virtchan11: Only 10 virtual channels are supported\nUnknown Trim: trim0\n"
         "trim7: Only 6 trims are supported\ntrim1: Unknown trim setting: foo\nUnknown Timer: timer0\n"
         "timer5: Only 4 timers are supported\ntimer1: Unknown timer type: sundial\nUnknown Section: 'timer1'\n"
         "swash: Unknown swash_type: 45\nUnknown Section: 'swash'\nUnknown Telem-alarm: telemalarm0\n"
         "Unknown Section: 'nosuch'\nUnknown Section: 'ppm-in'\nUnknown Section: 'ppm-in'\n"
         "Unknown Section: 'safety'\nUnknown Section: 'safety'\n"
         "Failed to parse Model file: models/model90.ini\n",
         [] { EXPECT_EQ(Model.trims[0].step, 1); }},
        // A mixer section without a source changes no line; a bad destination
        // drops its line.
        {"[mixer]\ndest=Ch2\nscalar=5\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
         "[mixer]\nsrc=ELE\ndest=AIL\nscalar=7\n",
         "mixer: Bad mixer destination: AIL\nFailed to parse Model file: models/model90.ini\n", [] {
             // The first section has no source, so its dest=Ch2 and scalar=5 go nowhere. The AIL
             // line takes entry 0 with the default scalar of 100, and entry 1 keeps the source 0
             // of an unused line.
             EXPECT_EQ(Model.mixers[0].src, INP_AILERON);
             EXPECT_EQ(Model.mixers[0].scalar, 100);
             EXPECT_EQ(Model.mixers[1].src, 0);
         }},
        // Every mixer section is called "mixer": one without a source leaves
        // the line of the section before it alone.
        {"[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n[mixer]\ndest=Ch2\nscalar=5\n", "", [] {
             // Had the second section reached this line, dest would be 1 and scalar 5.
             EXPECT_EQ(Model.mixers[0].dest, 0);
             EXPECT_EQ(Model.mixers[0].scalar, 100);
         }},
        {"[ppm-in]\nmode=channel\nnum_channels=6\nmap1=Ch3\nmap2=AIL\n[ppm-in]\n", "", [] {
             // The empty [ppm-in] that ends the file must not clear what the first one set.
             EXPECT_EQ(PPMin_Mode(Model.num_ppmin), PPM_IN_TRAIN1);
             EXPECT_EQ(PPMin_NumChannels(Model.num_ppmin), 6);
             // In channel mode a map names an output channel, counted from 0, so Ch3 is 2. AIL is
             // not a channel and leaves the input unmapped at -1.
             EXPECT_EQ(Model.ppm_map[0], 2);
             EXPECT_EQ(Model.ppm_map[1], -1);
         }},
        {"[ppm-in]\nmode=stick\nmap1=ELE\n", "", [] { EXPECT_EQ(Model.ppm_map[0], 2); }},
        {"[swash]\ntype=120X\nail_inv=1\ncol_inv=1\nele_inv=0\nele_mix=80\n[telemalarm9]\nvalue=1\n",
         "telemalarm9: Only 6 telemetry alarms are supported\n", [] {
             EXPECT_EQ(Model.swash_type, SWASH_TYPE_120X);
             // Each *_inv key set to 1 adds its own flag; ele_inv=0 leaves the elevator flag out.
             EXPECT_EQ(Model.swash_invert, SWASH_INV_AILERON | SWASH_INV_COLLECTIVE);
             EXPECT_EQ(Model.swashmix[1], 80);
             EXPECT_EQ(Model.swashmix[0], 60);
         }},
        // Custom clips are numbered from 200 in the voice table.
        {"[voice]\nHOLD1=200\nAUX4_UP=201\ntimer2=202\nCh3=203\nVirt2=204\n[voice]\nHOLD0=150\n"
         "SW A0=200\nnothing=200\nFMODE0=399\n",
         "voice: Music 150 not found in voice.ini or below ID 200\n"
         "voice: unknown source name 'nothing'\nvoice: Music 399 not found in voice.ini or below ID 200\n"
         "Failed to parse Model file: models/model90.ini\n",
         [] {
             // The table begins at INP_HOLD0, so HOLD1 is entry 1. The refused HOLD0=150 of the
             // second section does not disturb it.
             EXPECT_EQ(Model.voice.switches[INP_HOLD1 - INP_HOLD0], 200);
             EXPECT_EQ(Model.voice.aux[1], 201);
             EXPECT_EQ(Model.voice.timer[1], 202);
             EXPECT_EQ(Model.voice.mixer[2], 203);
             // Virtual channels follow the outputs in the same table, which puts Virt2 at
             // NUM_OUT_CHANNELS + 1.
             EXPECT_EQ(Model.voice.mixer[NUM_OUT_CHANNELS + 1], 204);
         }},
        {"type=plane\nicon=glider.bmp\npermanent_timer=1234\n", "", [] {
             EXPECT_EQ(Model.type, MODELTYPE_PLANE);
             // The file gives the bare picture name; the model holds it with its folder in front.
             EXPECT_STREQ(Model.icon, "modelico/glider.bmp");
             EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/glider.bmp");
             EXPECT_EQ(Model.permanent_timer, 1234u);
         }},
        {"type=boat\nicon=nosuchpicture.bmp\n", "Failed to parse Model file: models/model90.ini\n", [] {
             EXPECT_EQ(Model.type, MODELTYPE_HELI);
             // A picture that does not exist is replaced by the general one when the icon is asked
             // for.
             EXPECT_STREQ(CONFIG_GetCurrentIcon(), "media/noicon.bmp");
         }},
        // An icon name that would lead out of the icon folder is refused.
        {"type=plane\nicon=../../../a.bmp\nicon=sub/b.bmp\n",
         "Refused file name: ../../../a.bmp\nRefused file name: sub/b.bmp\n"
         "Failed to parse Model file: models/model90.ini\n",
         [] { EXPECT_STREQ(Model.icon, ""); }},
    };
    // The cases run on the same global Model, so a default expected in one case also shows that
    // the load cleared what an earlier case had set.
    for (const Case& c : cases) {
        EXPECT_EQ(load_text(c.file), c.console) << c.file;
        c.check();
    }
}

TEST_F(ModelTest, AbsentStockSwitchesNameTheirStandIns)
{
    // Without the stock HOLD and FMODE switches their names mean the extra
    // switches that take their place.
    const char* file = "[timer1]\nsrc=HOLD1\nresetsrc=FMODE0\n[timer2]\nsrc=!HOLD0\n";
    // First with the switches as the settings have them: the names mean the stock inputs
    // themselves.
    load_text(file);
    EXPECT_EQ(Model.timer[0].src, INP_HOLD1);
    EXPECT_EQ(Model.timer[0].resetsrc, INP_FMOD0);
    // The mask belongs to the global Transmitter, so it is put back as soon as the second load is
    // done.
    u32 saved_ignore = Transmitter.ignore_src;
    Transmitter.ignore_src |= 0x780;
    load_text(file);
    Transmitter.ignore_src = saved_ignore;
    EXPECT_EQ(Model.timer[0].src, INP_SWD1);
    EXPECT_EQ(Model.timer[0].resetsrc, INP_SWA0);
    // The "!" carries over to the switch that stands in.
    EXPECT_EQ(Model.timer[1].src, SRC_INVERT | INP_SWD0);
}

TEST_F(ModelTest, MixerLimit)
{
    std::string text = "[channel1]\ntemplate=complex\n";
    // Fills the table exactly. The scalars count 0 to 99 and then 0 to 3, so a shifted or lost
    // line shows in the checks below.
    for (int i = 0; i < NUM_MIXERS; i++)
        text += "[mixer]\nsrc=AIL\ndest=Ch1\nscalar=" + std::to_string(i % 100) + "\n";
    // One line too many, different in source, destination and scalar, so it could not overwrite an
    // earlier line unnoticed.
    text += "[mixer]\nsrc=ELE\ndest=Ch2\nscalar=-5\n";
    EXPECT_EQ(load_text(text), "mixer: Only 104 mixers are supported\n");
    for (int i = 0; i < NUM_MIXERS; i++) {
        EXPECT_EQ(Model.mixers[i].src, INP_AILERON);
        EXPECT_EQ(Model.mixers[i].scalar, i % 100);
    }
}

TEST_F(ModelTest, DamagedFilesLoadWhatTheyCan)
{
    std::string many;
    // Far more lines than the table holds, with destinations going round Ch1 to Ch16.
    for (int i = 0; i < 10000; i++)
        many += "[mixer]\nsrc=THR\ndest=Ch" + std::to_string(1 + i % 16) + "\n";
    std::string junk = ScratchDir::junk(20000, 7);
    // Entries 1 and 2 are picked out by index after the loop, so a new file belongs at the end.
    const std::string files[] = {
        "src=AIL\ndest=Ch1\nname=NoHeader\n",
        "name=A\nname=B\n[channel1]\ntemplate=simple\ntemplate=complex\n",
        "name=Cut\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch",
        many,
        junk,
        "name=Junk\n" + junk + "\n[channel2]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch2\n",
        std::string(100000, '[') + "\n" + std::string(100000, 'k') + "=v\n",
    };
    for (const std::string& f : files) {
        load_text(f);
        // Whatever the file held, a mixer's destination must stay a valid channel number,
        // including in lines that were cut off or never filled.
        for (unsigned i = 0; i < NUM_MIXERS; i++)
            EXPECT_LT(Model.mixers[i].dest, NUM_CHANNELS);
    }
    load_text(files[1]);
    // When a key is repeated, the last one counts; the same goes for the template below.
    EXPECT_STREQ(Model.name, "B");
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    // The text ends in the middle of "dest=Ch", without a newline; the name read before that point
    // must survive.
    load_text(files[2]);
    EXPECT_STREQ(Model.name, "Cut");
}

TEST_F(ModelTest, DefaultsAndNames)
{
    load_text("");
    EXPECT_STREQ(Model.name, "Model90");
    EXPECT_FALSE(CONFIG_IsModelChanged());  // the default name alone writes nothing
    EXPECT_EQ(Model.mixer_mode, MIXER_ADVANCED);
    EXPECT_EQ(Model.swashmix[2], 60);
    EXPECT_EQ(Model.limits[5].max, 150);
    EXPECT_EQ(Model.trims[3].step, 1);
    EXPECT_EQ(Model.ppm_map[7], -1);
    EXPECT_EQ(Model.ppmin_centerpw, 1500);
    EXPECT_EQ(Model.tx_power, TXPOWER_150mW);
    EXPECT_EQ(Transmitter.current_model, 90);

    // A missing file is reported, but the load still leaves a usable model with defaults and a
    // name made from the number asked for.
    EXPECT_EQ(load(77), "Failed to parse Model file: models/model77.ini\n");
    EXPECT_STREQ(Model.name, "Model77");

    load(3);
    // A reset clears the mixer lines but stays on the same model number, from which the new name
    // is made.
    quiet([] { CONFIG_ResetModel(); });
    EXPECT_STREQ(Model.name, "Model3");
    EXPECT_EQ(Transmitter.current_model, 3);
    EXPECT_EQ(Model.mixers[0].src, 0);

    EXPECT_STREQ(CONFIG_GetIcon(MODELTYPE_MULTI), "modelico/multi.bmp");
    char icon[MODEL_ICON_LEN];
    CONFIG_ParseIconName(icon, "averyveryverylongname.bmp");
    // The folder counts towards the length: 9 characters of "modelico/" and 14 of the name make
    // 23, plus the terminator.
    EXPECT_STREQ(icon, "modelico/averyveryveryl");
    EXPECT_EQ(CONFIG_ParseModelType("MULTI"), MODELTYPE_MULTI);
    EXPECT_EQ(quiet([] { CONFIG_ParseModelType("tank"); }), "Unknown model type: tank\n");
}

TEST_F(ModelTest, TemplateOverExistingModel)
{
    load(3);   // the plane
    Model.protocol = PROTOCOL_VAVI;   // a protocol with the template's own channel order
    // This flag and the timer value are markers: neither is at its default, so the checks can tell
    // whether the template left them alone.
    Model.limits[6].flags |= CH_REVERSE;
    Model.timer[0].timer = 42;
    ASSERT_EQ(quiet([] { CONFIG_ReadTemplate("heli.ini"); }).find("Failed"), std::string::npos);
    EXPECT_STREQ(Model.name, "Trainer 40");
    EXPECT_EQ(Model.protocol, PROTOCOL_VAVI);
    EXPECT_EQ(Model.timer[0].timer, 42);
    EXPECT_NE(Model.limits[6].flags & CH_REVERSE, 0);   // a field the defaults do not set
    EXPECT_EQ(Model.type, MODELTYPE_HELI);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_120);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_CYC1);
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_COMPLEX);
    // The plane's lines are gone, the helicopter's are there.
    int thr_lines = 0;
    // The comparison adds 1 for each line that takes the throttle to Ch3 (dest 2), so the lines
    // may stand anywhere in the table.
    for (auto& m : Model.mixers)
        thr_lines += m.src == INP_THROTTLE && m.dest == 2;
    EXPECT_EQ(thr_lines, 3);
    EXPECT_EQ(quiet([] { EXPECT_EQ(CONFIG_ReadTemplate("nosuch.ini"), 0); }),
              "Failed to parse Model file: template/nosuch.ini\n");
}

TEST_F(ModelTest, AutomapMovesChannelsToTheProtocolOrder)
{
    // Written in the order elevator, aileron, throttle, rudder, gear; DSMX
    // wants throttle, aileron, elevator, rudder, gear.
    load_text("automap=1\n[radio]\nprotocol=DSMX\n[channel1]\nreverse=1\ntemplate=simple\n[mixer]\nsrc=ELE\n"
              "dest=Ch1\n[channel3]\ntemplate=complex\n[mixer]\nsrc=THR\ndest=Ch3\n[timer1]\nsrc=Ch3\n");
    // The elevator channel moves from index 0 to index 2 with its template and its reverse flag,
    // and the throttle channel goes the other way.
    EXPECT_EQ(Model.templates[2], MIXERTEMPLATE_SIMPLE);
    EXPECT_NE(Model.limits[2].flags & CH_REVERSE, 0);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    // The reverse flag has to move, not be copied, so the channel now at index 0 must be without
    // it.
    EXPECT_EQ(Model.limits[0].flags & CH_REVERSE, 0);
    // Sources that name a channel follow the move: the timer asked for Ch3, the throttle, which is
    // now the first output.
    EXPECT_EQ(Model.timer[0].src, SRC_FIRST_OUTPUT);
    // The lines are looked up by source, so the test does not depend on their order in the table.
    for (auto& m : Model.mixers) {
        if (m.src == INP_ELEVATOR) {
            EXPECT_EQ(m.dest, 2);
        }
        if (m.src == INP_THROTTLE) {
            EXPECT_EQ(m.dest, 0);
        }
    }
    // Without automap nothing moves.
    load_text("[radio]\nprotocol=DSMX\n[channel1]\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch1\n");
    EXPECT_EQ(Model.mixers[0].dest, 0);
}

TEST_F(ModelTest, SavedOnlyWhenChangedAndWholeOrNotAtAll)
{
    const std::string hand = "name=Hand\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
                             "[gui-128x64]\nBattery=101,1\n";
    load_text(hand);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    // With nothing to save the call still returns 1, so 0 is left to mean a failed save.
    EXPECT_EQ(CONFIG_SaveModelIfNeeded(), 1);
    EXPECT_EQ(saved(90), hand);   // untouched

    Model.limits[3].subtrim = 12;
    EXPECT_TRUE(CONFIG_IsModelChanged());
    // Makes the next save fail, to show that the old file outlives a write that does not finish.
    CONFIG_SaveFailNext(1);
    EXPECT_EQ(quiet([] { EXPECT_EQ(CONFIG_SaveModelIfNeeded(), 0); }),
              "Couldn't save models/model90.ini: the previous file is kept\n");
    EXPECT_EQ(saved(90), hand);
    EXPECT_FALSE(ScratchDir::exists("models/model90.tmp"));
    // The change must still count as unsaved after a failure, or the later tries would write
    // nothing.
    EXPECT_TRUE(CONFIG_IsModelChanged());   // still unsaved

    // A directory under the temporary file's name keeps that file from being opened, which tests
    // the failure before anything is written.
    std::filesystem::create_directory("models/model90.tmp");
    EXPECT_EQ(quiet([] { CONFIG_SaveModelIfNeeded(); }), "Couldn't open file: models/model90.ini\n");
    EXPECT_EQ(saved(90), hand);
    std::filesystem::remove("models/model90.tmp");

    // No new change is made here: the edit that failed twice is saved once the way is free.
    EXPECT_EQ(CONFIG_SaveModelIfNeeded(), 1);
    EXPECT_FALSE(CONFIG_IsModelChanged());
    std::string now = saved(90);
    EXPECT_NE(now, hand);
    load(90);
    EXPECT_EQ(Model.limits[3].subtrim, 12);
}

} // namespace

// This test and the next stand after the unnamed namespace closes; ModelTest is still visible to
// them within this file.
TEST_F(ModelTest, MixerLineWithoutDestinationIsDropped)
{
    // A misspelt destination key leaves the line without one: it is dropped
    // instead of driving channel 1; so is one the file ends on.
    struct {
        // In the first case the faulty line comes before a good one, in the second it is the last
        // thing in the file. Both must leave just the aileron line.
        const char* file;
        const char* console;
    } cases[] = {
        {"[channel4]\ntemplate=simple\n[mixer]\nsrc=RUD\ndst=Ch4\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\n"
         "dest=Ch1\n",
         "mixer: Couldn't parse key: dst\nmixer: No mixer destination: the line is dropped\n"
         "Failed to parse Model file: models/model90.ini\n"},
        {"[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n[mixer]\nsrc=RUD\n",
         "mixer: No mixer destination: the line is dropped\nFailed to parse Model file: models/model90.ini\n"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(load_text(c.file), c.console) << c.file;
        int lines = 0;
        for (const struct Mixer& m : Model.mixers) {
            // A source of 0 marks an unused entry, so what is counted below is the lines that were
            // kept.
            if (!m.src)
                continue;
            lines++;
            EXPECT_EQ(m.src, INP_AILERON) << c.file;
            EXPECT_EQ(m.dest, 0) << c.file;
        }
        EXPECT_EQ(lines, 1) << c.file;
    }
}

TEST_F(ModelTest, DamagedFileIsKeptBesideItsFirstSave)
{
    // UTF-16 text reads as nothing but bad lines; a partly damaged file
    // loses the lines that could not be read. Neither is written back
    // without a change, and the first save after one keeps the original.
    std::string utf16;
    // Each character is followed by a zero byte, which is how UTF-16 stores plain ASCII with the
    // low byte first.
    for (char ch : std::string("name=Glider\n[radio]\nprotocol=DSMX\n")) {
        utf16 += ch;
        utf16 += '\0';
    }
    for (const std::string& file :
         {utf16, std::string("name=Glider\n[channel4]\ntemplate=simple\n[mixer]\nsrc=RUD\ndst=Ch4\n")}) {
        ScratchDir::write("models/model90.ini", file);
        // The second round must not find the copy made by the first. Removing a file that is not
        // there is no error.
        std::filesystem::remove("models/model90.ini.bak");
        load(90);
        // A load with errors alone does not count as a change, so nothing is written or printed.
        EXPECT_EQ(quiet([] { CONFIG_SaveModelIfNeeded(); }), "");
        EXPECT_EQ(saved(90), file);

        Model.trims[0].value[0] = 5;
        EXPECT_EQ(quiet([] { CONFIG_SaveModelIfNeeded(); }),
                  "models/model90.ini loaded with errors: kept as it was in models/model90.ini.bak\n");
        // The copy must hold the file byte for byte, including the parts that could not be read.
        EXPECT_EQ(ScratchDir::read("models/model90.ini.bak"), file);
        EXPECT_NE(saved(90), file);
        // Only the first overwrite keeps a copy.
        Model.trims[0].value[0] = 6;
        EXPECT_EQ(quiet([] { CONFIG_SaveModelIfNeeded(); }), "");
        // Had the second save made a copy too, it would have replaced the original text with the
        // result of the first save.
        EXPECT_EQ(ScratchDir::read("models/model90.ini.bak"), file);
    }
}
