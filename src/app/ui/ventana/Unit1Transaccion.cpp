// An open transaction is never ended behind the user's back: the status bar shows it after
// every run, and before the session ends (a disconnect, a connection elsewhere, the window's
// close) the user is asked whether to commit or roll it back.
#include <QAccessible>
#include <QLabel>
#include <cstdio>

#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/ventana/Unit1.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"

namespace {

const char* const kTextoAbierta = "transacción abierta";
const char* const kTextoConError = "transacción con error: haga ROLLBACK";

}  // namespace

db::TransactionState TfrmMain::EstadoTransaccion() {
    if (!Conectada()) return db::TransactionState::None;
    try {
        const ado::TADOConnection* c = ConsultaElegida().Connection();
        return c ? c->Transaction() : db::TransactionState::None;
    } catch (const std::exception&) {
        return db::TransactionState::None;
    }
}

void TfrmMain::MostrarTransaccion() {
    if (!sbTransaccion) return;
    const db::TransactionState estado = EstadoTransaccion();
    const QString texto = estado == db::TransactionState::Open     ? QString(kTextoAbierta)
                          : estado == db::TransactionState::Failed ? QString(kTextoConError)
                                                                   : QString();
    if (texto == sbTransaccion->text() && sbTransaccion->isHidden() == texto.isEmpty()) return;
    sbTransaccion->setText(texto);
    sbTransaccion->setAccessibleDescription(texto);
    sbTransaccion->setToolTip(texto);
    sbTransaccion->setVisible(!texto.isEmpty());
    // A screen reader hears the change without looking for it.
    QAccessibleEvent cambio(sbTransaccion, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&cambio);
}

bool TfrmMain::TerminarTransaccion() {
    const db::TransactionState estado = EstadoTransaccion();
    if (estado == db::TransactionState::None) return true;
    const bool conError = estado == db::TransactionState::Failed;
    RespuestaTransaccion respuesta = RespuestaTransaccion::Deshacer;
    if (!cierreSinPreguntar_) {
        respuesta = dialogos_->PreguntarTransaccion(this, conError);
        if (respuesta == RespuestaTransaccion::Cancelar) return false;
        if (conError) respuesta = RespuestaTransaccion::Deshacer;
    }
    const bool confirmar = respuesta == RespuestaTransaccion::Confirmar;
    ado::TADOQuery& consulta = ConsultaElegida();
    consulta.ResetCancel();
    consulta.SQL.Clear();
    consulta.SQL.Add(confirmar ? "COMMIT" : "ROLLBACK");
    std::string error;
    // Off the window's thread, in the connection's turn beside the catalogue's reads: a
    // server may take its time over a commit.
    NombresCatalogo* nombres = nombres_.get();
    EsperarConexion([&] {
        const std::unique_lock<std::mutex> turno =
            nombres ? nombres->Turno() : std::unique_lock<std::mutex>();
        try {
            consulta.ExecSQL();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    MostrarTransaccion();
    if (cierreSinPreguntar_) {
        // Ended by a signal: there was nobody to ask, so what was done is said where the
        // session's messages go. The close goes on; the server ends what is left.
        if (error.empty())
            std::fprintf(stderr, "trevanta: se deshizo (ROLLBACK) la transacción abierta al terminar.\n");
        else
            std::fprintf(stderr, "trevanta: no se pudo deshacer la transacción abierta al terminar: %s\n",
                         error.c_str());
        std::fflush(stderr);
        return true;
    }
    if (!error.empty()) {
        interfaz::Actual().ShowMessage(
            (confirmar ? "No se pudo confirmar la transacción: " : "No se pudo deshacer la transacción: ") +
            error);
        return false;
    }
    return EstadoTransaccion() == db::TransactionState::None;
}
