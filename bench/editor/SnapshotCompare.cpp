// Compares two folders of editor snapshots (PNG files of the same names), pixel by pixel: for
// each file, the largest difference of any colour channel and how many pixels differ at all.
// Not run by CI; used to check that a change to the painters keeps the editor's look.
//
//   qiv_snapshot_compare <before-folder> <after-folder>
//
// Exits with 1 when a file is missing, has another size, or differs by more than one level.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <before-folder> <after-folder>\n", argv[0]);
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto before = cwd.getChildFile (argv[1]), after = cwd.getChildFile (argv[2]);
    bool ok = true;
    for (const auto& file : before.findChildFiles (juce::File::findFiles, false, "*.png"))
    {
        const auto a = juce::ImageFileFormat::loadFrom (file);
        const auto b = juce::ImageFileFormat::loadFrom (after.getChildFile (file.getFileName()));
        if (! b.isValid() || a.getBounds() != b.getBounds())
        {
            std::printf ("%-40s %s\n", file.getFileName().toRawUTF8(), b.isValid() ? "size differs" : "missing");
            ok = false;
            continue;
        }
        int largest = 0, differing = 0;
        juce::Rectangle<int> where;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
                largest = juce::jmax (largest, d);
                differing += d > 0 ? 1 : 0;
                if (d > 1)
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }
        std::printf ("%-40s largest difference %3d, pixels differing %d%s\n", file.getFileName().toRawUTF8(), largest,
                     differing, where.isEmpty() ? "" : (" (by more than 1 within " + where.toString() + ")").toRawUTF8());
        ok = ok && largest <= 1;
    }
    return ok ? 0 : 1;
}
