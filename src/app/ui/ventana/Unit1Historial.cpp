// The query history: every run is stored in a numbered slot file beside the program (in the
// window's own folder, CarpetaHistorial); the history buttons step through the slots;
// closing the window deletes them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CarpetaHistorial.h"
#include "app/ui/ventana/DiarioEditor.h"
#include "app/ui/ventana/Unit1.h"
#include "shared/Interfaz.h"

namespace {

// The whole content of a slot file as editor text, or nothing when it cannot be read.
std::optional<QString> LeerSlot(const QString& ruta) {
    auto lineas = LeerLineas(ruta);
    if (!lineas) return std::nullopt;
    return lineas->join('\n');
}

}  // namespace

QString TfrmMain::RutaHistorial(std::int32_t slot) const {
    return Historial().RutaSlot(slot);
}

void TfrmMain::GuardarEnCurso() {
    // A run may last long, and the program may be killed meanwhile: the text is on disk
    // before it starts. A copy that cannot be written stops nothing; the editor has the text.
    EscribirTexto(Historial().RutaEnCurso(), TextoEditor());
    diario_->EscribirYa();
}

void TfrmMain::RecuperarDiario() {
    for (const QString& ruta : Historial().Recuperados()) {
        if (!QFileInfo(ruta).fileName().startsWith(QFileInfo(Historial().RutaDiario()).completeBaseName()))
            continue;
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::ReadOnly)) continue;
        const QString texto = QString::fromUtf8(archivo.readAll());
        if (texto.isEmpty()) continue;
        editor_->ReemplazarTexto(texto);  // one step: Ctrl+Z leaves the editor as it started
        SetPanelTexto(0, "Se recuperó el texto que no se había guardado.");
    }
}

QString TfrmMain::TextoEditor() const {
    return editor_->TextoCrudo();  // no-break spaces kept, line breaks as LF
}

std::vector<std::string> TfrmMain::LineasEditor() const {
    std::vector<std::string> lineas;
    for (const QString& linea : Lineas(TextoEditor())) lineas.push_back(linea.toStdString());
    return lineas;
}

std::string TfrmMain::TextoEditorUnido() const {
    return LineasUnidasUtf8(TextoEditor());
}

void TfrmMain::guardarHistorial() {
    const QString texto = TextoEditor();
    listaHistorial = Lineas(texto);
    const QString ruta = RutaHistorial(posConsulta);
    if (!QFileInfo::exists(ruta)) ++cantConsultas;

    if (EscribirTexto(ruta, texto)) {
        editor_->ReemplazarTexto({});              // one step that Ctrl+Z takes back
        QFile::remove(Historial().RutaEnCurso());  // the slot holds the text now
    } else {
        // The text is stored nowhere else, so the editor keeps it.
        interfaz::Actual().ShowMessage("No se pudo guardar archivo de historial.");
    }
    posConsulta = cantConsultas;
}

void TfrmMain::btnAnteriorClick() {
    posConsulta = std::max(posConsulta - 1, 0);
    if (auto texto = LeerSlot(RutaHistorial(posConsulta))) editor_->ReemplazarTexto(*texto);
}

void TfrmMain::btnSiguienteClick() {
    ++posConsulta;
    if (auto texto = LeerSlot(RutaHistorial(posConsulta))) {
        editor_->ReemplazarTexto(*texto);
    } else {
        editor_->ReemplazarTexto({});
        posConsulta = cantConsultas;
    }
}

void TfrmMain::guardarEjecutado(const QString& texto) {
    // A slot of its own at the end, whatever slot the history stands on: what was run with a
    // key is often a part of the editor's text, and must not overwrite a recalled query.
    const QString ruta = RutaHistorial(cantConsultas);
    ++cantConsultas;
    posConsulta = cantConsultas;
    if (EscribirTexto(ruta, texto))
        QFile::remove(Historial().RutaEnCurso());  // the slot holds what ran
    else
        interfaz::Actual().ShowMessage("No se pudo guardar archivo de historial.");
}

void TfrmMain::avanzarHistorial() {
    ++cantConsultas;
    posConsulta = cantConsultas;
}

void TfrmMain::borrarHistorial() {
    for (std::int32_t slot = 0; slot < cantConsultas; ++slot) QFile::remove(RutaHistorial(slot));
    // The copy of a run's text outlives its run when the run's slot was not written (a select
    // whose rows failed, a history file that could not be written). A session that closes
    // leaves nothing behind for the next start to take for the leftovers of a crash. (A
    // window that never took its folder wrote no copy.)
    if (historial_) QFile::remove(historial_->RutaEnCurso());
}
