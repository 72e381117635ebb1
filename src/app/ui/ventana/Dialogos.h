// The questions the main window asks the user through modal dialogs. The window asks
// them through this interface so that tests can answer without a person; the program
// uses DialogosQt, which shows the real dialogs.
#pragma once

#include <QString>
#include <cstdint>

#include "export/PlanillaCalculo.h"

class QWidget;

// What the server dialog asks for.
struct DatosServidor {
    QString servidor, base, usuario, password;
};

// The answers to the question about an open transaction.
enum class RespuestaTransaccion { Confirmar, Deshacer, Cancelar };

// The answers to the question about a query file too big for the editor: open it there
// anyway, run it from the disk, or neither.
enum class RespuestaArchivoGrande { Editor, Disco, Cancelar };

class Dialogos {
public:
    virtual ~Dialogos() = default;
    // The open dialog for database files (od); true with the chosen path when confirmed.
    virtual bool AbrirBase(QWidget* parent, const QString& filtro, QString& archivo) = 0;
    // The password prompt (TfrmPass in password mode); the typed text, however it closed.
    virtual QString PedirPassword(QWidget* parent) = 0;
    // The prompt in alias mode (TfrmPass); the typed alias, however it closed.
    virtual QString PedirAlias(QWidget* parent) = 0;
    // The server dialog (TfrmDatosConexion), its fields filled from `datos` (empty for a new
    // connection); true when closed with "Conectar", with what the fields then hold.
    virtual bool PedirDatosServidor(QWidget* parent, DatosServidor& datos) = 0;
    // The password of a data source's own user after the server refused the login
    // (TfrmPassServidor); true when confirmed, with the typed password and whether the user
    // wants it kept.
    virtual bool PedirPasswordServidor(QWidget* parent, const QString& alias, const QString& usuario,
                                       QString& password, bool& guardar) = 0;
    // The open dialog for query files (fileDG); true with the chosen path when confirmed.
    virtual bool AbrirConsulta(QWidget* parent, const QString& filtro, QString& archivo) = 0;
    // The save dialog (saveDG), proposing `propuesto`; true with the chosen path when confirmed.
    virtual bool GuardarConsulta(QWidget* parent, const QString& filtro, const QString& propuesto,
                                 QString& archivo) = 0;
    // The spreadsheet program choice ("Seleccione Salida"); true when closed with OK.
    virtual bool SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista,
                                     std::int32_t& programa) = 0;
    // Whether to commit or roll back the open transaction before the session ends; Esc is
    // Cancelar. A transaction an error has aborted (`conError`) can only be rolled back.
    virtual RespuestaTransaccion PreguntarTransaccion(QWidget* parent, bool conError) = 0;
    // Whether to open a big query file in the editor or run it from the disk (`pregunta` says
    // how big it is); Esc is Cancelar.
    virtual RespuestaArchivoGrande PreguntarArchivoGrande(QWidget* parent, const QString& pregunta) = 0;
};

class DialogosQt : public Dialogos {
public:
    bool AbrirBase(QWidget* parent, const QString& filtro, QString& archivo) override;
    QString PedirPassword(QWidget* parent) override;
    QString PedirAlias(QWidget* parent) override;
    bool PedirDatosServidor(QWidget* parent, DatosServidor& datos) override;
    bool PedirPasswordServidor(QWidget* parent, const QString& alias, const QString& usuario,
                               QString& password, bool& guardar) override;
    bool AbrirConsulta(QWidget* parent, const QString& filtro, QString& archivo) override;
    bool GuardarConsulta(QWidget* parent, const QString& filtro, const QString& propuesto,
                         QString& archivo) override;
    bool SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa) override;
    RespuestaTransaccion PreguntarTransaccion(QWidget* parent, bool conError) override;
    RespuestaArchivoGrande PreguntarArchivoGrande(QWidget* parent, const QString& pregunta) override;
};
