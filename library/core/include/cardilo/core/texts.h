#pragma once
// The fixed Russian texts of the analysis: the functional-state grid and the PARS state texts.
// UTF-8; "^n" marks a line break and is emitted unchanged. Static constant data: callers get
// pointers into it and never free them.
namespace cardilo::core {

extern "C" {
// Functional-state texts in grid order: entry fs_index-1 is row (fs_index-1)/5+1, column
// (fs_index-1)%5+1. Rows are heart-rate classes, columns variability classes.
extern const char* const FS_2[25];
// The same grid worded as functional capability first; exported, used by no operation.
extern const char* const FS_1[25];
extern const char* const FS_empty;
}

// FS_2[index] for 0 <= index <= 24, FS_empty otherwise.
const char* Cardilo_GetFS(int index);

// FS_1[index] likewise. Its definition sits beside Cardilo_GetFS, so any program or shared object
// that links the lookup also carries (and can export) all three data symbols.
const char* Cardilo_GetCapabilityText(int index);

// Grid position from RRNN (row) and SDNN (column): fs_index 1..25.
int FunctionalStateRow(float rrnn);
int FunctionalStateColumn(int row, float sdnn);
int FunctionalStateIndex(float rrnn, float sdnn);

// The state text for a PARS score.
const char* PARSStateText(int pars);

}  // namespace cardilo::core
