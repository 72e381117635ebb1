// Sending the listed rows to a spreadsheet program.
#include "app/ui/Unit1.h"
#include "export/PlanillaCalculo.h"

void TfrmMain::btnExcellClick() {
    TCeldas celdas([this](const ListaProgramas& lista, std::int32_t& programa) {
        return dialogos_->SeleccionarPrograma(this, lista, programa);
    });
    celdas.CargarDesdeLista(modelo_.Tabla(), modelo_.Orden());
    celdas.Exportar();
}
