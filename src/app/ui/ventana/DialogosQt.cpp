/*
 * Shows the real dialogs, each built on the stack for one call and run with exec(), so its fields
 * are read before it is destroyed at the return. The file, server and server-password dialogs
 * write their output parameters only when accepted, which leaves the caller's values alone
 * otherwise. The two TfrmPass prompts return their text without looking at how they closed. The
 * message boxes turn the clicked button into an answer, and anything unrecognised becomes
 * Cancelar. Nothing is kept between calls.
 */
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/ui/ventana/Dialogos.h"
#include "connections/ui/FormDatosConexion.h"
#include "connections/ui/FormPass.h"
#include "connections/ui/FormPassServidor.h"
#include "export/ui/FormSelectSalidaPlanilla.h"

bool DialogosQt::AbrirBase(QWidget* parent, const QString& filtro, QString& archivo) {
    QFileDialog od(parent);
    od.setObjectName("od");
    od.setFileMode(QFileDialog::ExistingFile);
    // The filters come in one string parted by ";;": "A (*.a);;B (*.b)" gives two entries.
    od.setNameFilters(filtro.split(";;"));
    // The empty check protects first(), which needs a list with at least one element.
    if (od.exec() != QDialog::Accepted || od.selectedFiles().isEmpty()) return false;
    archivo = od.selectedFiles().first();
    return true;
}

QString DialogosQt::PedirAlias(QWidget* parent) {
    TfrmPass frmPass(parent);
    // Must come before exec(), which does not return until the prompt closes; the answer is then
    // read from edtAlias, not EdtPass.
    frmPass.ModoAlias();
    frmPass.exec();
    return frmPass.edtAlias->text();
}

bool DialogosQt::PedirDatosServidor(QWidget* parent, DatosServidor& datos) {
    TfrmDatosConexion frmDatosConexion(parent);
    // Filled from what is known already (a recent server entry); the password is then what
    // is left to type.
    frmDatosConexion.edtServer->setText(datos.servidor);
    frmDatosConexion.edtBase->setText(datos.base);
    frmDatosConexion.edtuser->setText(datos.usuario);
    frmDatosConexion.edtPass->setText(datos.password);
    // With all three fields empty, as for a new connection, the form's own initial focus stands.
    // One known field is enough to move it to the password.
    if (!datos.servidor.isEmpty() || !datos.base.isEmpty() || !datos.usuario.isEmpty())
        frmDatosConexion.edtPass->setFocus();
    if (frmDatosConexion.exec() != QDialog::Accepted) return false;
    // All four fields are replaced together, the password included, so edits made before
    // cancelling never reach the caller.
    datos = {frmDatosConexion.edtServer->text(), frmDatosConexion.edtBase->text(),
             frmDatosConexion.edtuser->text(), frmDatosConexion.edtPass->text()};
    return true;
}

bool DialogosQt::PedirPasswordServidor(QWidget* parent, const QString& alias, const QString& usuario,
                                       QString& password, bool& guardar) {
    TfrmPassServidor frmPassServidor(alias, usuario, parent);
    // On refusal both password and guardar keep what the caller put in them, so only a true result
    // makes them meaningful.
    if (frmPassServidor.exec() != QDialog::Accepted) return false;
    password = frmPassServidor.edtPass->text();
    guardar = frmPassServidor.chkGuardar->isChecked();
    return true;
}

bool DialogosQt::AbrirConsulta(QWidget* parent, const QString& filtro, QString& archivo) {
    QFileDialog fileDG(parent);
    fileDG.setObjectName("fileDG");
    fileDG.setFileMode(QFileDialog::AnyFile);  // a typed name of a missing file is accepted
    fileDG.setNameFilters(filtro.split(";;"));
    if (fileDG.exec() != QDialog::Accepted || fileDG.selectedFiles().isEmpty()) return false;
    archivo = fileDG.selectedFiles().first();
    return true;
}

bool DialogosQt::GuardarConsulta(QWidget* parent, const QString& filtro, const QString& propuesto,
                                 QString& archivo) {
    QFileDialog saveDG(parent);
    saveDG.setObjectName("saveDG");
    // A QFileDialog opens files unless told otherwise; in this mode it also accepts a new name
    // and, by default, asks before an existing file is chosen.
    saveDG.setAcceptMode(QFileDialog::AcceptSave);
    saveDG.setNameFilters(filtro.split(";;"));
    saveDG.selectFile(propuesto);
    if (saveDG.exec() != QDialog::Accepted || saveDG.selectedFiles().isEmpty()) return false;
    archivo = saveDG.selectedFiles().first();
    return true;
}

QString DialogosQt::PedirPassword(QWidget* parent) {
    // ModoAlias is not called here, so the form stays in the mode it is built in and the text
    // comes from EdtPass.
    TfrmPass frmPass(parent);
    frmPass.exec();
    return frmPass.EdtPass->text();
}

bool DialogosQt::SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa) {
    // The leading :: reaches the free function; without it the name would find this method, which
    // would call itself without end.
    return ::SeleccionarPrograma(parent, lista, programa);
}

RespuestaTransaccion DialogosQt::PreguntarTransaccion(QWidget* parent, bool conError) {
    QMessageBox pregunta(parent);
    pregunta.setObjectName("preguntaTransaccion");
    pregunta.setWindowTitle("Trevanta");
    pregunta.setIcon(QMessageBox::Question);
    // An aborted transaction cannot be committed: only rolling it back is offered.
    pregunta.setText(conError
                         ? "La transacción abierta tuvo un error y solo puede deshacerse. "
                           "¿Deshacerla (ROLLBACK)?"
                         : "Hay una transacción abierta. ¿Confirmarla (COMMIT) o deshacerla (ROLLBACK)?");
    // Stays null after an error, so the box then has only Deshacer and Cancelar.
    QPushButton* confirmar = conError ? nullptr : pregunta.addButton("Confirmar", QMessageBox::AcceptRole);
    QPushButton* deshacer = pregunta.addButton("Deshacer", QMessageBox::DestructiveRole);
    QPushButton* cancelar = pregunta.addButton("Cancelar", QMessageBox::RejectRole);
    pregunta.setEscapeButton(cancelar);
    // Enter pressed without choosing neither commits nor rolls back.
    pregunta.setDefaultButton(cancelar);
    pregunta.exec();
    // The null test matters: clickedButton() is null when no button was clicked, and would then
    // equal a missing confirmar and be taken as a commit.
    if (confirmar && pregunta.clickedButton() == confirmar) return RespuestaTransaccion::Confirmar;
    if (pregunta.clickedButton() == deshacer) return RespuestaTransaccion::Deshacer;
    return RespuestaTransaccion::Cancelar;
}

RespuestaArchivoGrande DialogosQt::PreguntarArchivoGrande(QWidget* parent, const QString& pregunta) {
    QMessageBox caja(parent);
    caja.setObjectName("preguntaArchivoGrande");
    caja.setWindowTitle("Trevanta");
    caja.setIcon(QMessageBox::Question);
    caja.setText(pregunta);
    // This button and the next share a role, so only comparing the clicked pointer tells the two
    // answers apart.
    QPushButton* editor = caja.addButton("Abrir en el editor", QMessageBox::AcceptRole);
    QPushButton* disco = caja.addButton("Ejecutar desde el disco", QMessageBox::AcceptRole);
    QPushButton* cancelar = caja.addButton("Cancelar", QMessageBox::RejectRole);
    caja.setEscapeButton(cancelar);
    caja.setDefaultButton(cancelar);
    // With custom buttons the value exec() returns is not a usable answer, so clickedButton() is
    // asked instead.
    caja.exec();
    if (caja.clickedButton() == editor) return RespuestaArchivoGrande::Editor;
    if (caja.clickedButton() == disco) return RespuestaArchivoGrande::Disco;
    return RespuestaArchivoGrande::Cancelar;
}
