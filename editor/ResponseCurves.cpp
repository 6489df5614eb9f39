#include "Editor.h"

// The per-band display filters and their cached curves are built with the response curves;
// until then the display is flat.
void Editor::rebuildDisplayFilters() {}
float Editor::responseDbAt (float, int) { return 0.0f; }
float Editor::liveResponseDbAt (float, int) { return 0.0f; }
