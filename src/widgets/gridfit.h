#pragma once

class DataGrid;

// Keeps the grid's visible columns filling the grid's width exactly, starting from the widths they have
// now (as fitcolumns left them), so no column needs horizontal scrolling: with room to spare every column
// grows in proportion; without, the widest columns give up width first and narrow ones (numbers, amounts)
// keep theirs. Follows every resize of the grid; call again after the columns were fitted anew.
void fitColumnsToGridWidth(DataGrid* grid);
