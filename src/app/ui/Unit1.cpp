/*
 * Builds the main window and gives it its starting title.
 */
#include "app/ui/Unit1.h"
TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) { setWindowTitle("Trevanta"); }
