// The main window's binder card command; the card is not built yet.
#include "mainwindow/AssetDef.h"

void AssetDef::printBinderCard() {}
