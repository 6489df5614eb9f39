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

TEST (StateTextCheck, RefusesEverythingOutsideTheSubset)
{
    const char* refused[] = {
        "",
        "<8><??>;",
        "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
        "<QIV_EQ><!-- comment --></QIV_EQ>",
        "<QIV_EQ><![CDATA[x]]></QIV_EQ>",
        "<QIV_EQ><?pi x?>text</QIV_EQ>",
        "<QIV_EQ>text</QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1\"><X/></PARAM></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"nan\"/></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"inf\"/></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"1e999\"/></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"12abc\"/></QIV_EQ>",
        "<QIV_EQ><PARAM id=\"a\" value=\"&#49;\"/></QIV_EQ>",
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
