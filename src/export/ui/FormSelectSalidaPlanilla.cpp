#include "export/ui/FormSelectSalidaPlanilla.h"

#include "app/ui/Fuente.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/Interfaz.h"
#include "settings/Funciones.h"

namespace {
constexpr int kAncho = 342;
constexpr int kAlto = 177;
constexpr int kAltoPanel2 = 41;
}  // namespace

TfrmSelectSalidaPlanilla::TfrmSelectSalidaPlanilla(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmSelectSalidaPlanilla");
    setWindowTitle("Seleccione Salida");
    setAccessibleName("Seleccione Salida");
    setFont(FuentePrograma());
    setFixedSize(kAncho, kAlto);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAccessibleName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, 0, kAncho, kAlto - kAltoPanel2);

    Label1 = new QLabel("Se han detectado más de un programa para el manejo de planillas.", Panel1);
    Label1->setObjectName("Label1");
    Label1->setAccessibleName(Label1->text());
    Label1->move(8, 8);
    Label1->adjustSize();

    Label2 = new QLabel("Seleccione el Deseado:", Panel1);
    Label2->setObjectName("Label2");
    Label2->setAccessibleName(Label2->text());
    Label2->move(8, 39);
    Label2->adjustSize();

    cboProgramas = new QComboBox(Panel1);
    cboProgramas->setObjectName("cboProgramas");
    cboProgramas->setAccessibleName("Seleccione el Deseado:");
    cboProgramas->setEditable(false);
    cboProgramas->setGeometry(128, 37, 193, cboProgramas->sizeHint().height());
    Label2->setBuddy(cboProgramas);

    chkSiempre = new QCheckBox("Usar el seleccionado siempre.", Panel1);
    chkSiempre->setObjectName("chkSiempre");
    chkSiempre->setAccessibleName(chkSiempre->text());
    chkSiempre->setGeometry(10, 70, 167, chkSiempre->sizeHint().height());

    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setAccessibleName("Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(0, kAlto - kAltoPanel2, kAncho, kAltoPanel2);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", Panel2);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAccessibleName("OK");
    BitBtn1->setGeometry(252, 9, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setAutoDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSelectSalidaPlanilla::BitBtn1Click);

    setTabOrder(cboProgramas, chkSiempre);
    setTabOrder(chkSiempre, BitBtn1);
    cboProgramas->setFocus();

    if (QScreen* pantalla = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - QPoint(kAncho / 2, kAlto / 2));
}

void TfrmSelectSalidaPlanilla::CargarProgramas(const ListaProgramas& lista) {
    // The list is sorted by display text; each entry carries its position in `lista`.
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const QString texto = QString::fromStdString(lista[i].second);
        int lugar = 0;
        while (lugar < cboProgramas->count() &&
               QString::localeAwareCompare(cboProgramas->itemText(lugar), texto) <= 0)
            ++lugar;
        cboProgramas->insertItem(lugar, texto, static_cast<int>(i));
    }
    cboProgramas->setCurrentIndex(-1);
}

std::int32_t TfrmSelectSalidaPlanilla::ProgramaSeleccionado() const {
    if (cboProgramas->currentIndex() < 0) return -1;
    return cboProgramas->currentData().toInt();
}

void TfrmSelectSalidaPlanilla::BitBtn1Click() {
    if (cboProgramas->currentIndex() < 0) {
        interfaz::Actual().ShowMessage("Debe seleccionar un programa");
        cboProgramas->setFocus();
        return;
    }
    if (chkSiempre->isChecked()) EscribirIni("", "PLANILLA", "TIPO", std::to_string(ProgramaSeleccionado()));
    accept();
}

bool SeleccionarPrograma(QWidget* parent, const ListaProgramas& lista, std::int32_t& programa) {
    TfrmSelectSalidaPlanilla dialogo(parent);
    dialogo.CargarProgramas(lista);
    if (dialogo.exec() != QDialog::Accepted) return false;
    programa = dialogo.ProgramaSeleccionado();
    return true;
}
