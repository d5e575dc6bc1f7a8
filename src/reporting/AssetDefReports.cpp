// The main window's report commands; the reports are not built yet.
#include "mainwindow/AssetDef.h"

void AssetDef::printBinderCard() {}
void AssetDef::printSummaryReportHTML() {}
void AssetDef::printAssetDetailsHTML() {}
