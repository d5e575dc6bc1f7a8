// The main window's HTML report commands; the reports are not built yet.
#include "mainwindow/AssetDef.h"

void AssetDef::printSummaryReportHTML() {}
void AssetDef::printAssetDetailsHTML() {}
