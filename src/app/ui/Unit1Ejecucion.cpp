// The three ways of running the editor's text: as a statement, as a query whose rows fill
// the result list, and as a script of statements with one outcome row each.
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTableView>

#include "shared/Interfaz.h"
#include "app/ui/Unit1.h"
#include "execution/Separador.h"
#include "execution/TiempoTranscurrido.h"
#include "platform/db/Ado.h"

namespace {

// Only the plain letters a to z are upper-cased; accented letters stay as they are.
std::string MayusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

}  // namespace

ado::TADOQuery& TfrmMain::ConsultaElegida() {
    // While connected, conexion is set exactly when the ADO connection is the current one;
    // otherwise the alias connection is.
    if (conexion && conexion->_query1) return *conexion->_query1;
    if (!conexion && conexionAlias && conexionAlias->_query1) return *conexionAlias->_query1;
    throw std::runtime_error("No hay una conexión abierta.");
}

void TfrmMain::btnExecClick() {
    if (ImagenConexion() != 2) return;
    ado::TADOQuery& consulta = ConsultaElegida();
    consulta.Close();
    consulta.SQL.Clear();
    for (std::string& linea : LineasEditor()) consulta.SQL.Add(std::move(linea));
    try {
        const Cronometro cronometro;
        consulta.ExecSQL();
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(cronometro.Texto(false)));
    } catch (const std::exception& error) {
        SetPanelTexto(0, QString::fromUtf8(error.what()));
    }
    guardarHistorial();
}

void TfrmMain::btnBuscaClick() {
    if (ImagenConexion() != 2) return;
    ado::TADOQuery& consulta = ConsultaElegida();
    consulta.Close();
    consulta.SQL.Clear();
    for (std::string& linea : LineasEditor()) consulta.SQL.Add(std::move(linea));
    bool abierta = false;
    try {
        const Cronometro cronometro;
        consulta.Open();
        abierta = true;
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(cronometro.Texto(true)));
        // Show the outcome before a long result loads. User input waits until the fill is
        // done: a click handled now could close the query being read.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        repaint();
    } catch (const std::exception& error) {
        interfaz::Actual().ShowMessage(error.what());
    }
    if (abierta) LlenarListaDesde(consulta);
    guardarHistorial();
}

void TfrmMain::LlenarListaDesde(ado::TADOQuery& consulta) {
    ActualizacionMasiva actualizacion(modelo_);
    TablaResultados& lista = modelo_.Editar();
    lista.ClearRows();
    lista.ClearColumns();
    const int campos = consulta.FieldCount();
    for (int i = 0; i < campos; ++i) lista.AddColumn(MayusculasAscii(consulta.Fields(i).DisplayName()), 100);
    if (campos == 0) return;  // no field to take a row's caption from
    std::vector<ado::TField*> valores;
    for (int i = 0; i < campos; ++i) valores.push_back(&consulta.Fields(i));
    while (!consulta.Eof()) {
        lista.AddRow(valores[0]->Text());
        for (int i = 1; i < campos; ++i) lista.AddSubItem(valores[static_cast<std::size_t>(i)]->Text());
        consulta.Next();
    }
}

void TfrmMain::ToolButton2Click() {
    if (ImagenConexion() != 2) return;
    {
        ActualizacionMasiva actualizacion(modelo_);
        TablaResultados& lista = modelo_.Editar();
        lista.ClearRows();
        lista.ClearColumns();
        std::string texto;
        const std::vector<std::string> lineas = LineasEditor();
        for (std::size_t i = 0; i < lineas.size(); ++i) {
            if (i) texto += "\r\n";
            texto += lineas[i];
        }
        const std::vector<std::string> sentencias = SepararSentencias(texto);
        lista.AddColumn("Resultado", 200);
        lista.AddColumn("Mensaje", 800);
        ado::TADOQuery& consulta = ConsultaElegida();
        for (const std::string& sentencia : sentencias) {
            if (SentenciaVacia(sentencia)) continue;
            consulta.Close();
            consulta.SQL.Clear();
            consulta.SQL.Add(sentencia);
            try {
                const Cronometro cronometro;
                consulta.ExecSQL();
                lista.AddRow("Consulta Ejecutada correctamente");
                lista.AddSubItem("OK: " + cronometro.Texto(false));
            } catch (const std::exception& error) {
                lista.AddRow("Error");
                lista.AddSubItem(error.what());
            }
        }
    }
    guardarHistorial();
}
