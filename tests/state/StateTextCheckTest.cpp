#include "StateTextCheck.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{
bool accepts (const std::string& s) { return isAcceptableStateText (s.data(), s.size()); }

const std::string goodState =
    R"(<?xml version="1.0" encoding="UTF-8"?> <QIV_EQ uiDarkTheme="0" editorZoom="100">)"
    R"(<PARAM id="bypass" value="0.0"/><PARAM id="b0_freq" value="1000.0"/>)"
    R"(<PARAM id="b0_gain" value="-3.25e0"/></QIV_EQ>)";
} // namespace

TEST (StateTextCheck, AcceptsTheFormTheProgramWrites)
{
    EXPECT_TRUE (accepts (goodState));
    EXPECT_TRUE (accepts (R"(<QIV_EQ/>)"));
    EXPECT_TRUE (accepts (R"(<QIV_EQ a='x &amp; y &#65; &#x42;'>  <PARAM id="a" value=" 1 "></PARAM> <OTHER/> </QIV_EQ>)"));
    EXPECT_TRUE (accepts ("<QIV_EQ name=\"caf\xc3\xa9\"/>"));
}

TEST (StateTextCheck, AcceptsWellFormedCommentsWhereverXmlAllowsThem)
{
    const char* accepted[] = {
        "<?xml version=\"1.0\"?><!-- after the declaration --><QIV_EQ/>",
        "<!-- before the root --> <!-- twice --><QIV_EQ/>",
        "<QIV_EQ/><!-- after the root -->\n",
        "<QIV_EQ><!-- first --><PARAM id=\"a\" value=\"1\"/> <!-- between --> <PARAM id=\"b\" value=\"2\"/><!----></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1\"><!-- inside a childless element --></PARAM></QIV_EQ>",
        "<QIV_EQ><!-- <PARAM id=\"a\" value=\"x\"/> & <!DOCTYPE> - > are only text here --></QIV_EQ>",
        "<QIV_EQ><!-- caf\xc3\xa9 --></QIV_EQ>",
    };
    for (const char* text : accepted)
        EXPECT_TRUE (accepts (text)) << text;
}

// Values are judged after parsing, where one that is no finite number reads as 0, so a damaged
// value no longer costs the whole state; a PARAM without any value still does.
TEST (StateTextCheck, LeavesParamValuesToTheRestore)
{
    for (const char* value : { "nan", "inf", "-inf", "1e999", "12abc", "", "&#49;", "&amp;" })
    {
        const std::string text = std::string ("<QIV_EQ><PARAM id=\"a\" value=\"") + value + "\"/></QIV_EQ>";
        EXPECT_TRUE (accepts (text)) << text;
    }
    EXPECT_FALSE (accepts ("<QIV_EQ><PARAM id=\"a\"/></QIV_EQ>"));
    EXPECT_FALSE (accepts ("<QIV_EQ><PARAM id=\"a\" values=\"1\"/></QIV_EQ>"));

    // Preset files judge each child themselves and need no value rule here.
    const std::string noValue = "<QIV_EQ_PRESET format=\"1\"><PARAM id=\"a\"/></QIV_EQ_PRESET>";
    EXPECT_TRUE (isAcceptableStateStructure (noValue.data(), noValue.size()));
}

TEST (StateTextCheck, FiniteNumbersAreReadAloneAndAlike)
{
    struct Case
    {
        const char* text;
        bool finite;
        double value;
    };
    const Case cases[] = {
        { "1", true, 1.0 }, { " -3.25e0 \r\n", true, -3.25 }, { "+0.5", true, 0.5 }, { "1e308", true, 1e308 },
        { "", false, 0 }, { "  ", false, 0 }, { "nan", false, 0 }, { "inf", false, 0 }, { "1e999", false, 0 },
        { "12abc", false, 0 }, { "0.5dB", false, 0 }, { "++1", false, 0 }, { "0x10", false, 0 }, { "1,5", false, 0 },
    };
    for (const auto& c : cases)
    {
        double value = -7.0;
        EXPECT_EQ (parseFiniteNumber (c.text, value), c.finite) << '"' << c.text << '"';
        EXPECT_EQ (value, c.finite ? c.value : -7.0) << '"' << c.text << '"';
    }
}

TEST (StateTextCheck, RefusesEverythingOutsideTheSubset)
{
    const char* refused[] = {
        "",
        "<8><??>;",
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
        "<QIV_EQ><!-- unterminated </QIV_EQ>",
        "<QIV_EQ><!-- two -- dashes --></QIV_EQ>",
        "<QIV_EQ><!-- ends in three dashes ---></QIV_EQ>",
        "<QIV_EQ><!--></QIV_EQ>",
        "<!-- before the declaration --><?xml version=\"1.0\"?><QIV_EQ/>",
        "<QIV_EQ <!-- in a tag --> a=\"1\"/>",
        "<QIV_EQ a=\"1\" a=\"1\"/>",
        "<QIV_EQ a=\"1\" b=\"2\" a='3'></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1\" value=\"2\"/></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" id=\"b\" value=\"1\"/></QIV_EQ>",
        "<QIV_EQ><![CDATA[x]]></QIV_EQ>",
        "<QIV_EQ><?pi x?>text</QIV_EQ>",
        "<QIV_EQ>text</QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1\"><X/></PARAM></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1\"><!-- c --><X/></PARAM></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"nan\"><!-- c -->text</PARAM></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\"/></QIV_EQ>",
        "<QIV_EQ a=\"&unknown;\"/>",
        "<QIV_EQ a=\"&#0;\"/>",
        "<QIV_EQ a=\"&#x110000;\"/>",
        "<QIV_EQ a=\"<\"/>",
        "<QIV_EQ a=\"1\"b=\"2\"/>",
        "<QIV_EQ></QIV_EQX>",
        "<QIV_EQ>",
        "<QIV_EQ/><QIV_EQ/>",
        "<QIV_EQ/>trailing",
        "<QIV_EQ a=\"\xff\"/>",
        "<QIV_EQ a=\"\xc0\x80\"/>",
        "<?xml version=\"1.0\"?><?other?><QIV_EQ/>",
    };
    for (const char* text : refused)
        EXPECT_FALSE (accepts (text)) << text;
}

TEST (StateTextCheck, DeepNestingIsRefusedWithoutRecursion)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    EXPECT_FALSE (accepts (deep));
}

TEST (StateTextCheck, RandomMutationsNeverCrash)
{
    std::mt19937 rng (1234);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i)
    {
        auto s = goodState;
        const int edits = 1 + (int) (rng() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const auto pos = rng() % s.size();
            switch (rng() % 4)
            {
                case 0: s[pos] = (char) (rng() & 0xff); break;
                case 1: s.erase (pos, 1 + rng() % 8); break;
                case 2: s.insert (pos, 1, "<>&\"'/?!="[rng() % 9]); break;
                default: s.resize (pos); break;
            }
            if (s.empty())
                s = "<";
        }
        accepted += accepts (s) ? 1 : 0;
    }
    EXPECT_LT (accepted, 20000);
}
