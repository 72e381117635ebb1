// The dialog "Seleccione Salida": which spreadsheet program the export goes to, and whether
// to use it always.
#pragma once

#include <QDialog>
#include <cstdint>

#include "export/PlanillaCalculo.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;

class TfrmSelectSalidaPlanilla : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectSalidaPlanilla(QWidget* parent = nullptr);

    // Fills cboProgramas with the display names of the list, sorted, each carrying its
    // position in the list as its number; nothing is selected.
    void CargarProgramas(const ListaProgramas& lista);
    // The number carried by the selected entry, or -1 when none is selected.
    std::int32_t ProgramaSeleccionado() const;

    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cboProgramas;
    QCheckBox* chkSiempre;
    QFrame* Panel2;
    QPushButton* BitBtn1;

    // The OK button: without a selection says so and keeps the dialog open; stores the
    // choice when "Usar el seleccionado siempre." is ticked; closes with OK.
    void BitBtn1Click();

private:
    void AjustarTextos();
};

// Shows the dialog modally, filled from the list; true with programa set to the chosen
// entry's number when it closes with OK.
bool SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa);
