#include "Editor.h"

void Editor::selectBand (int band)
{
    bandPanelOpen = true;
    processor.engine.auditionBand.exchange (-1);
    endDrag();
    selectedBand = juce::jlimit (0, qiv::numBands - 1, band);

    // Keep the selected band inside the five visible rows of the band list.
    const auto bands = enabledBands();
    const auto it = std::find (bands.begin(), bands.end(), selectedBand);
    if (it != bands.end())
    {
        const int i = (int) std::distance (bands.begin(), it);
        if (i < bandListScroll)
            bandListScroll = i;
        else if (i > bandListScroll + 4)
            bandListScroll = i - 4;
    }

    bind();
    resized();
    repaint();
}

void Editor::addBandAt (juce::Point<float>)
{
    // Built with the band operations.
}

void Editor::removeSelectedBand()
{
    // Built with the band operations.
}

void Editor::setPhaseMode (int)
{
    // Built with the band operations.
}

void Editor::setBandDynamicsMode (int)
{
    // Built with the band operations.
}
