/*
 * Answers the program's questions to the user with modal dialogs, each call returning once its
 * dialog has closed.
 */
#include <QFileDialog>
#include <QLineEdit>

#include "app/ui/Dialogos.h"
#include "connections/ui/FormPass.h"
#include "export/ui/FormSelectSalidaPlanilla.h"

bool DialogosQt::AbrirBase(QWidget* parent, const QString& filtro, QString& archivo) {
    QFileDialog od(parent);
    od.setObjectName("od");
    od.setFileMode(QFileDialog::ExistingFile);
    od.setNameFilters(filtro.split(";;"));
    // On cancel, archivo keeps the value the caller gave it.
    if (od.exec() != QDialog::Accepted || od.selectedFiles().isEmpty()) return false;
    archivo = od.selectedFiles().first();
    return true;
}

QString DialogosQt::PedirPassword(QWidget* parent) {
    TfrmPass frmPass(parent);
    frmPass.exec();
    return frmPass.EdtPass->text();
}

bool DialogosQt::SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa) {
    // The leading :: picks the free function; without it the call would resolve to this method and
    // recurse without end.
    return ::SeleccionarPrograma(parent, lista, programa);
}
