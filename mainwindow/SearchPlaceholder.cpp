#include "mainwindow/UnMein.h"

// Stands in until the search window replaces it.
void TFmMein::ShowSearchWindow() {}
