// Query files and the clipboard: loading a file into the editor, saving the editor's text,
// copying it out and pasting text in.
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>

#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CargaConsulta.h"
#include "app/ui/ventana/TextosRecuento.h"
#include "app/ui/ventana/Unit1.h"
#include "settings/Funciones.h"
#include "shared/Interfaz.h"

namespace {

const QString kFiltroConsultas = "Archivos SQL (*.sql);;Archivos TXT (*.txt)";

}  // namespace

std::uint64_t LimiteEditor() {
    // [CONSULTAS] LIMITE_EDITOR: megabytes (a fraction allowed, with '.' or ','). Missing,
    // not a number or not above zero: 16.
    constexpr std::uint64_t kPorDefecto = std::uint64_t{16} << 20;
    QString texto = QString::fromStdString(LeerIni("", "CONSULTAS", "LIMITE_EDITOR")).trimmed();
    texto.replace(u',', u'.');
    bool ok = false;
    const double megas = texto.toDouble(&ok);
    if (!ok || !(megas > 0) || megas > 1e9) return kPorDefecto;
    return static_cast<std::uint64_t>(megas * 1048576.0);
}

QString PreguntaArchivoGrande(std::uint64_t bytes) {
    return "El archivo ocupa " + recuento::Megas(static_cast<long long>(bytes)) +
           " MB. ¿Abrirlo en el editor o ejecutarlo desde el disco?";
}

QString ComentarioArchivo(const QString& ruta, std::uint64_t bytes) {
    // One line whatever the path holds: a line break in a file's name must not put the
    // rest of the name on a line of its own, where a run of the history would send it.
    QString nombre = QDir::toNativeSeparators(ruta);
    for (QChar& c : nombre)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar(0x85))
            c = u'?';
    return "-- Ejecutado desde el disco: " + nombre + " (" + recuento::Megas(static_cast<long long>(bytes)) +
           " MB, " + recuento::Numero(static_cast<long long>(bytes)) + " bytes)";
}

void TfrmMain::btnAbrirClick() {
    QString archivo;
    if (!dialogos_->AbrirConsulta(this, kFiltroConsultas, archivo)) return;
    const QFileInfo info(archivo);
    if (!info.isFile()) return;  // a typed name of a file that is not there
    // A file too big for the editor is asked about before a byte of it is read.
    const qint64 bytes = info.size();
    if (bytes >= 0 && static_cast<std::uint64_t>(bytes) > LimiteEditor()) {
        switch (dialogos_->PreguntarArchivoGrande(this,
                                                  PreguntaArchivoGrande(static_cast<std::uint64_t>(bytes)))) {
            case RespuestaArchivoGrande::Cancelar:
                return;
            case RespuestaArchivoGrande::Disco:
                EjecutarArchivo(info.absoluteFilePath(), bytes);
                return;
            case RespuestaArchivoGrande::Editor:
                break;
        }
    }
    // The editor's text is replaced only by a file that could be read whole; Esc stops a long
    // load and leaves the text as it was. One step that Ctrl+Z takes back.
    const QString antes0 = PanelTexto(0), antes2 = PanelTexto(2);
    OpcionesCarga opciones;
    opciones.alAvanzar = [this](qint64 leidos, qint64 total) {
        SetPanelTexto(0, kTextoAbriendo);
        SetPanelTexto(2, TextoMegas(leidos, total));
    };
    opciones.alEmpezar = [this](std::function<void()> parar) { cancelarEjecucion_ = std::move(parar); };
    ResultadoCarga resultado;
    {
        interfaz::CursorEspera espera;
        resultado = CargarArchivo(*editor_, archivo, opciones);
    }
    SetPanelTexto(0, antes0);
    SetPanelTexto(2, antes2);
    if (resultado == ResultadoCarga::NoLeido)
        throw std::runtime_error("No se pudo leer el archivo " +
                                 QDir::toNativeSeparators(archivo).toStdString());
    if (resultado == ResultadoCarga::Cancelado) return;
    avanzarHistorial();
}

void TfrmMain::btnGuardarClick() {
    QString archivo;
    if (!dialogos_->GuardarConsulta(this, kFiltroConsultas, "consulta.sql", archivo)) return;
    const QString ruta = QFileInfo(archivo).absoluteFilePath();
    // The editor's text is written the way the history stores it: its lines, each with CR LF,
    // in UTF-8, which holds every character the editor can hold. A file that cannot be
    // written whole keeps its old content, and the editor keeps the text.
    int error = 0;
    if (!EscribirTexto(ruta, TextoEditor(), &error))
        throw std::runtime_error(("No se pudo guardar el archivo " + QDir::toNativeSeparators(ruta) + ": " +
                                  MotivoError(error) + ".")
                                     .toStdString());
    interfaz::Actual().ShowMessage(QDir::toNativeSeparators(ruta).toStdString());
}

void TfrmMain::btnCopiarClick() {
    QClipboard* portapapeles = QGuiApplication::clipboard();
    portapapeles->clear();
    portapapeles->setText(TextoEditor());  // the whole text, whatever is selected
}

void TfrmMain::btnPegarClick() {
    const QMimeData* datos = QGuiApplication::clipboard()->mimeData();
    if (!datos || !datos->hasText()) return;
    const QString texto = datos->text();
    editor_->ReemplazarTexto(texto);  // the whole text, not only the selection; Ctrl+Z takes it back
}
