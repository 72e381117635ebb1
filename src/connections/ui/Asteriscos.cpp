#include "connections/ui/Asteriscos.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace {

// The application's style with "*" as the password character.
class EstiloAsterisco : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void MostrarAsteriscos(QLineEdit* edicion) {
    auto* estilo = new EstiloAsterisco;
    estilo->setParent(edicion);  // lives as long as the edit
    edicion->setStyle(estilo);
    edicion->setEchoMode(QLineEdit::Password);
}
