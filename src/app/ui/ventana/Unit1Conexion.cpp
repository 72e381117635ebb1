// Opening and closing the database connection (the connect button and the operations
// the other connection buttons share).
#include <QLabel>
#include <QToolButton>
#include <filesystem>

#include "app/ui/completar/Completador.h"
#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/esquema/PanelEsquema.h"
#include "app/ui/ventana/Unit1.h"
#include "connections/CadenasConexion.h"
#include "connections/Credenciales.h"
#include "shared/Interfaz.h"

namespace {

const QString kFiltroBases =
    "mdb (Base de Access) (*.mdb);;gdb (Base de Interbase) (*.gdb);;"
    "db (Base de SQLite) (*.db *.sqlite *.sqlite3)";

// `texto` with the value of every password attribute of `cadena` masked: a driver's error
// text may repeat what it was sent.
std::string SinPasswords(std::string texto, const std::string& cadena) {
    for (const auto& [clave, valor] : ado::ConnectionAttributes(cadena))
        if (clave == "PWD" || clave == "PASSWORD" || clave == "JET OLEDB:DATABASE PASSWORD")
            texto = SinPassword(std::move(texto), valor);
    return texto;
}

// Why a database file gets no try at all.
std::string MotivoSinIntento(const std::string& archivo, const std::string& cadena) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(archivo, error))
        return "No se encontró el archivo " + archivo + ".";
    if (cadena.empty()) return "La extensión del archivo no es la de una base de datos conocida.";
    if (!ArchivoDeBase(archivo)) return "El archivo no es una base de datos de SQLite.";
    return {};
}

}  // namespace

void TfrmMain::btnConnClick() {
    if (Conectada())
        DesconectarBase();
    else
        ConectarBase({}, {});
}

void TfrmMain::ConectarBase(std::string archivo, std::string cadena) {
    // The connection open now goes with this attempt: its transaction is not ended unasked.
    if (Conectada() && !TerminarTransaccion()) return;
    // Names of an earlier connection are offered no longer, whatever comes of this one.
    if (nombres_) nombres_->Olvidar();
    // Why the first try failed, as the engine said it (a second try on another string
    // fails for a reason of its own that says less).
    std::string motivo;
    // One try: a fresh connection object on cadenaConexion; a failed one is discarded by
    // the next try or below.
    auto intentar = [this, &motivo] {
        conexion = std::make_unique<AdoDBConn>();
        bool conectado = false;
        try {
            // Off the window's thread: a server that does not answer holds up only the attempt.
            EsperarConexion([&] { conectado = conexion->Conectar(cadenaConexion); });
        } catch (const std::exception& error) {
            conexion->_errorConexion = error.what();
            conectado = false;
        }
        if (!conectado && motivo.empty()) motivo = SinPasswords(conexion->_errorConexion, cadenaConexion);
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
            motivo = MotivoSinIntento(archivo, cadenaConexion);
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
        MostrarConectada();
        // Recorded before the title: a list that cannot be written is reported as an error,
        // and the connection stays open.
        agregarReciente(cadena.empty() ? archivo : cadena);
        setWindowTitle("Trevanta - Conectado.");
    } else {
        conexion.reset();
        MostrarNoConectada(motivo);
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
    std::string motivo;  // why the last try failed, without the password it sent
    auto intentar = [this, &alias, &usuarioPropio, &motivo](const std::string& password) {
        // The previous alias object goes first: it would hold the database name of the new one.
        conexionAlias.reset();
        conexionAlias = std::make_unique<DBConn>();
        conexionAlias->_alias = alias;
        conexionAlias->_usuario = usuarioPropio.empty() ? "sysdba" : "";
        conexionAlias->_password = password;
        bool conectado = false;
        try {
            EsperarConexion([&] { conectado = conexionAlias->Conectar("ejecuta"); });
        } catch (const std::exception& error) {
            conexionAlias->_errorConexion = error.what();
            conectado = false;
        }
        motivo = conectado ? std::string() : SinPassword(conexionAlias->_errorConexion, password);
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
        MostrarConectada();
        setWindowTitle("Trevanta - Conectado.");
    } else {
        conexionAlias.reset();
        MostrarNoConectada(motivo);
    }
}

void TfrmMain::MostrarConectada() {
    btnExec->setEnabled(true);
    SetEstadoConexion(EstadoConexion::Conectada);
    SetPanelTexto(3, "Conectado Correctamente");
    MostrarServidor();
    sinServidor_ = false;
}

void TfrmMain::MostrarNoConectada(const std::string& motivo) {
    SetEstadoConexion(EstadoConexion::Fallida);
    SetPanelTexto(3, "No Pudo Conectar", QString::fromStdString(motivo));
}

void TfrmMain::DesconectarBase() {
    if (!TerminarTransaccion()) return;  // cancelled: the connection stays as it is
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

void TfrmMain::TrasEjecutar(bool cambiaEsquema) {
    if (nombres_ && Conectada() && cambiaEsquema) {
        nombres_->Releer();
        panelEsquema_->Releer();
    }
    if (!Conectada()) return;
    ado::TADOQuery* consulta = nullptr;
    try {
        consulta = &ConsultaElegida();
    } catch (const std::exception&) {
        return;
    }
    const ado::TADOConnection* c = consulta->Connection();
    if (!c) return;
    // A lost connection is made again by the next command when no server answered at once.
    if (c->Lost()) {
        sinServidor_ = true;
        SetPanelTexto(3, "Sin conexión con el servidor");
        paneles_[3]->setToolTip(
            "Sin conexión con el servidor: el próximo comando intentará conectar de nuevo.");
    } else if (consulta->ConnectionLost() || sinServidor_) {
        sinServidor_ = false;
        const std::string servidor = c->Server();
        SetPanelTexto(3, servidor.empty() ? QStringLiteral("Conectado de nuevo")
                                          : "Conectado de nuevo a " + QString::fromStdString(servidor));
        MostrarServidor();
    }
}

void TfrmMain::MostrarServidor() {
    ado::TADOConnection* c = nullptr;
    if (conexion && conexion->_conexionADO)
        c = conexion->_conexionADO.get();
    else if (conexionAlias && conexionAlias->_baseDatos)
        c = &conexionAlias->_baseDatos->Connection();
    const std::string servidor = c ? c->Server() : std::string();
    if (!servidor.empty()) paneles_[3]->setToolTip("Conectado a " + QString::fromStdString(servidor));
}
