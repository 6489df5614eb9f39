/*
 * Feeds the processor state blobs that are damaged or hostile and checks what restoring them does.
 * The first test builds truncated, mislabelled, deeply nested, entity-expanding, oversized and
 * random blobs, each of which must leave every parameter and UI setting exactly as it was. The
 * second test mutates a real saved blob 3000 times in five ways. It demands only that parameters
 * stay finite and in range, that some mutations are refused, and that the processor can still save
 * and restore itself afterwards.
 */
#include "StateFixtures.h"

#include <gtest/gtest.h>
#include <random>

using namespace stateFixtures;

namespace
{
/** A real blob with a few non-default values, as a host would store it. */
juce::MemoryBlock realBlob()
{
    Processor p;
    setValue (p, "b0_enabled", 1.0f);
    setValue (p, "b0_gain", 6.5f);
    setValue (p, "b9_freq", 4321.0f);
    setValue (p, "sc_mode", 2.0f);
    p.uiDarkTheme = true;
    return saveState (p);
}

/** Every parameter reads a finite value within its range. */
void expectSane (Processor& p)
{
    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        ASSERT_TRUE (std::isfinite (v));
        ASSERT_GE (v, 0.0f);
        ASSERT_LE (v, 1.0f);
    }
    ASSERT_GE (p.editorZoom.load(), 75);
    ASSERT_LE (p.editorZoom.load(), 150);
}

void setLength (juce::MemoryBlock& block, juce::uint32 length)
{
    // Overwrites the 32-bit length field at bytes 4 to 7, least significant byte first: 30 becomes
    // 1E 00 00 00, and 0x80000000 reads back as a negative int.
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = (unsigned char) (length >> (8 * i));
}
} // namespace

// Blobs that are wrong by construction: each must leave everything as it was.
TEST (StateFuzz, HostileBlobsAreRefusedAndChangeNothing)
{
    const auto good = realBlob();
    // Skips the 8 header bytes and the trailing zero, leaving just the XML text to edit.
    const juce::String goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);

    std::vector<juce::MemoryBlock> blobs;
    // Cuts are kept only when at least 20 bytes short of the whole blob, and the loop below cuts
    // from byte 50 in steps of 997, so each truncation stops inside the document.
    for (size_t cut : { 0u, 1u, 8u, 9u, 12u, 40u, 100u, 1000u })
        if (cut < good.getSize() - 20)
            blobs.emplace_back (good.getData(), cut);
    for (size_t cut = 50; cut + 20 < good.getSize(); cut += 997)
        blobs.emplace_back (good.getData(), cut); // text ends before the root closes

    auto lengthTooShort = good;
    setLength (lengthTooShort, 30);
    blobs.push_back (lengthTooShort);
    auto negativeLength = good;
    setLength (negativeLength, 0x80000000u);
    blobs.push_back (negativeLength);

    juce::MemoryOutputStream deep;
    deep << "<QIV_EQ>";
    for (int i = 0; i < 100000; ++i)
        deep << "<PARAM id=\"x\" value=\"1\">";
    blobs.push_back (blobFromText (deep.toUTF8()));
    blobs.push_back (blobFromText ("<?xml version=\"1.0\"?><!DOCTYPE QIV_EQ [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                   "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><QIV_EQ x=\"&c;\"/>"));
    blobs.push_back (blobFromText ("<QIV_EQ><PARAM id=\"b0_gain\" value=\"1\"><?x y?>text</PARAM></QIV_EQ>"));
    // A duplicate attribute, a missing value, a comment with a double hyphen inside and a renamed
    // root each make the otherwise good text wrong.
    blobs.push_back (blobFromText (goodText.replace ("value=\"6.5\"", "value=\"6.5\" value=\"1\"")));
    blobs.push_back (blobFromText (goodText.replace ("value=\"6.5\"", "")));
    blobs.push_back (blobFromText (goodText.replace ("<PARAM", "<!-- -- --><PARAM")));
    blobs.push_back (blobFromText (goodText.replace ("<QIV_EQ", "<QIV_EQ_PRESET").replace ("</QIV_EQ>", "</QIV_EQ_PRESET>")));
    blobs.push_back (blobFromText (goodText + juce::String::repeatedString (" ", 9 * 1024 * 1024)));

    std::mt19937 rng (7);
    for (int i = 0; i < 300; ++i)
    {
        // Between 8 and 207 bytes; roughly one byte in three comes from the XML-like character
        // set, so the noise contains plausible syntax.
        juce::MemoryBlock noise (8 + rng() % 200);
        auto* bytes = static_cast<unsigned char*> (noise.getData());
        for (size_t k = 0; k < noise.getSize(); ++k)
            bytes[k] = rng() % 3 == 0 ? (unsigned char) "<>?!&;/= \"PARAM"[rng() % 15] : (unsigned char) rng();
        if (i % 2 == 0)
        {
            // Even iterations get a header and a length field equal to the size minus 9, so the
            // header agrees with the block size.
            std::memcpy (bytes, "VC2!", 4);
            setLength (noise, (juce::uint32) noise.getSize() - 9);
        }
        blobs.push_back (noise);
    }

    // Moved off its defaults first, so a refusal that reset anything to defaults would show up as
    // a difference.
    Processor p;
    setValue (p, "b4_gain", -2.0f);
    p.engine.auditionBand = 3;
    const auto before = everything (p);
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        restore (p, blobs[i]);
        ASSERT_EQ (everything (p), before) << "blob " << i;
    }
}

// Random damage to a real blob: whatever is accepted or refused, nothing crashes or hangs
// and every parameter stays valid.
TEST (StateFuzz, MutatedBlobsNeverCrashOrCorrupt)
{
    const auto good = realBlob();
    std::mt19937 rng (99);
    Processor p;
    int refusals = 0;

    for (int i = 0; i < 3000; ++i)
    {
        juce::MemoryBlock blob (good);
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        const int kind = (int) (rng() % 5);
        // Kinds: flip one bit anywhere; truncate to between 9 and size-1 bytes; write a random
        // length field; replace a text byte (never the header or final zero) with a syntax
        // character; or swap the 6.5 gain for an extreme number.
        if (kind == 0)
            bytes[rng() % blob.getSize()] ^= (unsigned char) (1u << (rng() % 8));
        else if (kind == 1)
            blob.setSize (9 + rng() % (blob.getSize() - 9));
        else if (kind == 2)
            setLength (blob, (juce::uint32) rng());
        else if (kind == 3)
            bytes[8 + rng() % (blob.getSize() - 9)] = (unsigned char) "<>&\"'/?!=;#x9e-."[rng() % 16];
        else
        {
            // Extreme but well-formed numbers in a value attribute.
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
            const char* extremes[] = { "1e308", "-1e308", "1e-320", "-0", "4294967296", "0x10", "  7 " };
            blob = blobFromText (text.replace ("value=\"6.5\"", juce::String ("value=\"") + extremes[rng() % 7] + "\""));
        }

        const auto before = everything (p);
        restore (p, blob);
        expectSane (p);
        // An unchanged state counts as a refusal, and at least one of the 3000 must be.
        refusals += everything (p) == before ? 1 : 0;
    }
    EXPECT_GT (refusals, 0);

    // The processor still saves and restores itself after all that.
    Processor copy;
    restore (copy, saveState (p));
    const auto a = everything (copy), b = everything (p);
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-6f) << "value " << i; // skewed ranges may move a value by an ulp
}
