// Opening and closing the database connection (the connect button and the operations
// the other connection buttons share).
#include <QToolButton>

#include "app/ui/Completador.h"
#include "app/ui/EditorSql.h"
#include "app/ui/NombresCatalogo.h"
#include "app/ui/PanelEsquema.h"
#include "app/ui/Unit1.h"
#include "connections/CadenasConexion.h"
#include "connections/Credenciales.h"
#include "shared/Interfaz.h"

namespace {

const QString kFiltroBases =
    "mdb (Base de Access) (*.mdb);;gdb (Base de Interbase) (*.gdb);;"
    "db (Base de SQLite) (*.db *.sqlite *.sqlite3)";

}  // namespace

void TfrmMain::btnConnClick() {
    if (Conectada())
        DesconectarBase();
    else
        ConectarBase({}, {});
}

void TfrmMain::ConectarBase(std::string archivo, std::string cadena) {
    // Names of an earlier connection are offered no longer, whatever comes of this one.
    if (nombres_) nombres_->Olvidar();
    // One try: a fresh connection object on cadenaConexion; a failed one is discarded by
    // the next try or below.
    auto intentar = [this] {
        conexion = std::make_unique<AdoDBConn>();
        bool conectado = false;
        try {
            // Off the window's thread: a server that does not answer holds up only the attempt.
            EsperarConexion([&] { conectado = conexion->Conectar(cadenaConexion); });
        } catch (const std::exception&) {
            conectado = false;
        }
        return conectado;
    };

    bool conectado = false;
    if (archivo.empty()) {
        QString elegido;
        if (dialogos_->AbrirBase(this, kFiltroBases, elegido)) archivo = elegido.toStdString();
    }
    if (!archivo.empty()) {
        if (!cadena.empty()) {
            // A ready connection string: one try, no password asked.
            cadenaConexion = cadena;
            conectado = intentar();
        } else {
            // A file: its own string by extension, then the OLE DB string. A file of an
            // unknown kind, one that is not there or a SQLite file that is no database gets
            // no try (the SQLite driver would make a new, empty database under a mistyped
            // name, and opens any file without looking at it).
            const std::string password = dialogos_->PedirPassword(this).toStdString();
            cadenaConexion = CadenaPorExtension(archivo, password);
            if (!cadenaConexion.empty() && ArchivoDeBase(archivo)) {
                conectado = intentar();
                if (!conectado) {
                    cadenaConexion = CadenaOleDb(archivo, password);
                    conectado = intentar();
                }
            }
        }
    }

    if (conectado) {
        btnExec->setEnabled(true);
        SetEstadoConexion(EstadoConexion::Conectada);
        SetPanelTexto(3, "Conectado Correctamente");
        // Recorded before the title: a list that cannot be written is reported as an error,
        // and the connection stays open.
        agregarReciente(cadena.empty() ? archivo : cadena);
        setWindowTitle("Trevanta - Conectado.");
    } else {
        conexion.reset();
        SetEstadoConexion(EstadoConexion::Fallida);
        SetPanelTexto(3, "No Pudo Conectar");
    }
}

void TfrmMain::ToolButton4Click() {
    if (Conectada()) {
        DesconectarBase();
        return;
    }
    DatosServidor datos;
    if (!dialogos_->PedirDatosServidor(this, datos)) return;  // cancelled: no attempt
    const std::string cadena = CadenaServidor(datos.servidor.toStdString(), datos.base.toStdString(),
                                              datos.usuario.toStdString(), datos.password.toStdString());
    ConectarBase(cadena, cadena);
}

void TfrmMain::ToolButton6Click() {
    if (Conectada()) {
        DesconectarBase();
        return;
    }
    const std::string alias = dialogos_->PedirAlias(this).toStdString();
    if (nombres_) nombres_->Olvidar();
    // A data source that names its own user logs in as that user, with the password of the
    // data source or of the engine's own password file (the driver reads them), or the one
    // the user kept for it; otherwise the fixed user with the alias password setting.
    const std::string usuarioPropio = UsuarioDeAlias(alias);
    auto intentar = [this, &alias, &usuarioPropio](const std::string& password) {
        // The previous alias object goes first: it would hold the database name of the new one.
        conexionAlias.reset();
        conexionAlias = std::make_unique<DBConn>();
        conexionAlias->_alias = alias;
        conexionAlias->_usuario = usuarioPropio.empty() ? "sysdba" : "";
        conexionAlias->_password = password;
        bool conectado = false;
        try {
            EsperarConexion([&] { conectado = conexionAlias->Conectar("ejecuta"); });
        } catch (const std::exception&) {
            conectado = false;
        }
        return conectado;
    };

    bool conectado = false;
    if (usuarioPropio.empty()) {
        conectado = intentar(PasswordAlias());
    } else {
        conectado = intentar(PasswordGuardada(alias));
        if (!conectado && conexionAlias && conexionAlias->_loginRechazado) {
            // The server refused the login: the user is asked for the password once.
            QString escrita;
            bool guardar = false;
            if (dialogos_->PedirPasswordServidor(this, QString::fromStdString(alias),
                                                 QString::fromStdString(usuarioPropio), escrita, guardar)) {
                const std::string password = escrita.toStdString();
                conectado = intentar(password);
                if (conectado && guardar) {
                    GuardarPassword(alias, password);
                } else if (!conectado && conexionAlias) {
                    // The server's own reason, never with what was typed.
                    interfaz::Actual().ShowMessage("No Pudo Conectar: " +
                                                   SinPassword(conexionAlias->_errorConexion, password));
                }
            }
        }
    }
    if (conectado) {
        btnExec->setEnabled(true);
        SetEstadoConexion(EstadoConexion::Conectada);
        SetPanelTexto(3, "Conectado Correctamente");
        setWindowTitle("Trevanta - Conectado.");
    } else {
        conexionAlias.reset();
        SetEstadoConexion(EstadoConexion::Fallida);
        SetPanelTexto(3, "No Pudo Conectar");
    }
}

void TfrmMain::DesconectarBase() {
    try {
        if (conexion) {
            conexion->Desconectar();
        } else if (conexionAlias) {
            // The alias connection is closed by the same buttons.
            conexionAlias->Desconectar();
        } else {
            throw std::runtime_error("No hay conexión que cerrar.");
        }
    } catch (const std::exception&) {
        SetPanelTexto(3, "No pudo desconectar");
        return;
    }
    conexion.reset();
    conexionAlias.reset();
    SetEstadoConexion(EstadoConexion::Desconectada);
    SetPanelTexto(3, "");
    setWindowTitle("Trevanta");
}

void TfrmMain::LeerNombres() {
    if (!nombres_) {
        nombres_ = std::make_unique<NombresCatalogo>();
        connect(nombres_.get(), &NombresCatalogo::llegaron, this, [this] { editor_->Completar().Renovar(); });
    }
    ado::Catalog catalogo;  // one that cannot be read, when the connection gives none
    std::string motor;
    try {
        if (conexion)
            catalogo = conexion->Catalogo();
        else if (conexionAlias)
            catalogo = conexionAlias->Catalogo();
        const ado::TADOConnection* c = ConsultaElegida().Connection();
        if (c) motor = c->DbmsName();
    } catch (const std::exception&) {
        // Completion then offers nothing from the database; the connection works on.
    }
    editor_->Completar().SetReglas(ReglasDeMotor(motor));
    SetProveedorNombres(nombres_.get());
    nombres_->Leer(catalogo, !catalogo.BesideStatements());
    // The schema panel reads the same catalogue, taking its turn as completion's reads do.
    NombresCatalogo* nombres = nombres_.get();
    panelEsquema_->Leer(
        catalogo, [nombres] { return nombres->Turno(); }, ReglasDeMotor(motor));
}

void TfrmMain::TrasEjecutar(std::string_view sql) {
    if (nombres_ && Conectada() && CambiaEsquema(sql)) {
        nombres_->Releer();
        panelEsquema_->Releer();
    }
}
