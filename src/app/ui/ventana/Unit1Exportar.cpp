// Sending the listed rows to a spreadsheet program. The writer runs off the window's thread,
// always on the same one (the office suite's connection outlives an export): meanwhile the
// status bar says so and counts the rows written, and Esc stops it.
#include <string>
#include <vector>

#include "app/ui/ventana/Espera.h"
#include "app/ui/ventana/TextosRecuento.h"
#include "app/ui/ventana/Unit1.h"
#include "execution/HiloFijo.h"
#include "export/PlanillaCalculo.h"
#include "shared/Interfaz.h"

namespace {

const char* const kTextoExportando = "Exportando... (Esc para cancelar)";

// What a writer asks of the toolkit while it runs off the window's thread: the window shows
// the hourglass for the whole export and repaints by itself, so cursor and message-loop
// requests are left out; message boxes wait until the export has ended.
class InterfazAplazada : public interfaz::Manejador {
public:
    explicit InterfazAplazada(interfaz::Manejador& real) : real_(real) {}
    void ShowMessage(const std::string& text) override { mensajes_.push_back({false, text}); }
    void MostrarError(const std::string& text) override { mensajes_.push_back({true, text}); }
    interfaz::Cursor CursorActual() override { return interfaz::Cursor::HourGlass; }
    void PonerCursor(interfaz::Cursor) override {}
    void ProcessMessages() override {}
    // On the window's thread, once the writer has ended.
    void Mostrar() {
        for (const auto& [error, texto] : mensajes_) {
            if (error)
                real_.MostrarError(texto);
            else
                real_.ShowMessage(texto);
        }
        mensajes_.clear();
    }

private:
    interfaz::Manejador& real_;
    std::vector<std::pair<bool, std::string>> mensajes_;
};

}  // namespace

void TfrmMain::btnExcellClick() {
    TCeldas celdas([this](const ListaProgramas& lista, std::int32_t& programa) {
        return dialogos_->SeleccionarPrograma(this, lista, programa);
    });
    celdas.CargarDesdeLista(modelo_.Tabla(), modelo_.Orden());
    const long long total = static_cast<long long>(modelo_.Tabla().RowCount());

    TCeldas::Avance avance;
    celdas.SetAvance(&avance);
    const QString antes0 = PanelTexto(0), antes2 = PanelTexto(2);
    OpcionesEspera opciones;
    opciones.alCancelar = [&avance] { avance.cancelar.store(true, std::memory_order_relaxed); };
    opciones.alAvanzar = [&] {
        SetPanelTexto(0, kTextoExportando);
        SetPanelTexto(2, recuento::Progreso(avance.fila.load(std::memory_order_relaxed), total));
    };
    // Closing the window meanwhile stops the export; the window closes once it has ended.
    cancelarEjecucion_ = opciones.alCancelar;
    struct Fin {
        TfrmMain& frm;
        QString panel0, panel2;
        ~Fin() {
            frm.cancelarEjecucion_ = nullptr;
            frm.SetPanelTexto(0, panel0);
            frm.SetPanelTexto(2, panel2);
        }
    } fin{*this, antes0, antes2};

    interfaz::CursorEspera espera;
    interfaz::Manejador& real = interfaz::Actual();
    InterfazAplazada aplazada(real);
    {
        struct Instalada {
            interfaz::Manejador* previo;
            ~Instalada() { interfaz::Instalar(previo); }
        } instalada{interfaz::Instalar(&aplazada)};
        EsperarTrabajo([&celdas] { HiloFijo::Exportaciones().Ejecutar([&celdas] { celdas.Exportar(); }); },
                       opciones);
    }
    // A list longer than a sheet went on into further sheets: panel 0 says into how many.
    if (celdas.HojasDeLista() > 1 && !celdas.Cancelada())
        fin.panel0 = QString("Lista exportada en %1 hojas.").arg(celdas.HojasDeLista());
    aplazada.Mostrar();
}
