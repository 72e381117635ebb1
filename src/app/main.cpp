#include <QApplication>

#include "app/ui/Unit1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
